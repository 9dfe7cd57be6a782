#!/bin/bash
# Makes COUNT (default 40) phone-style photos in DIR: 4032 x 3024 (12 megapixels, as most phone
# cameras take them), JPEG quality 92, from one photographic-looking source shifted per photo,
# in the manner of the shared make-corpus.sh. Deterministic. Usage: make-phone-photos.sh DIR [COUNT]
set -euo pipefail
out=${1:?usage: make-phone-photos.sh DIR [COUNT]}; count=${2:-40}
mkdir -p "$out"
src=$(mktemp --suffix=.ppm)
trap 'rm -f "$src"' EXIT
convert -size 4032x3024 -seed 11 plasma:fractal -blur 0x1.2 "$src"
for i in $(seq 1 "$count"); do
  convert "$src" -roll +$((i * 97))+$((i * 61)) -quality 92 "$out/IMG_$(printf %04d "$i").jpg"
done
