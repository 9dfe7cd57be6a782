#!/usr/bin/env bash
# Times nimbra-convert on WebP, HEIC and AVIF folders and on multi-page TIFF files, and img2pdf
# on the same files where it reads them; keeps the table in bench/RESULTS-formats.md.
#
#   bench/formats_bench.sh [--build-dir DIR] [--runs N]
#
# The folders are made once into bench/corpus/formats from the PNG and G4 TIFF folders of the
# main corpus (bench/run makes it) with cwebp, heif-enc and ImageMagick. nimbra-convert comes
# from an optimised build without the desktop program in DIR (default build/release-bench).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build_dir=build/release-bench
runs=3
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    --runs) runs=${2:?--runs needs a number}; shift ;;
    *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
  shift
done
log() { echo "bench/formats_bench: $*" >&2; }

scripts/install-deps --bench
images=bench/corpus/images
[[ -d $images/png && -d $images/tiff-g4 ]] || { log "no corpus: run bench/run once first"; exit 1; }
[[ -f $build_dir/CMakeCache.txt ]] ||
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_BUILD_GUI=OFF \
    -DNIMBRA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target nimbra-convert -j 2 >/dev/null
bin=$root/$build_dir/nimbra-convert

formats=bench/corpus/formats
if [[ ! -d $formats ]]; then
  log "making the WebP, HEIC, AVIF and multi-page TIFF inputs (once)"
  rm -rf "$formats.tmp"
  mkdir -p "$formats.tmp"/{webp,heic,avif,tiff-multipage}
  for png in "$images"/png/*.png; do
    name=$(basename "$png" .png)
    cwebp -quiet -q 85 "$png" -o "$formats.tmp/webp/$name.webp"
    heif-enc -q 60 -o "$formats.tmp/heic/$name.heic" "$png" >/dev/null
    heif-enc -A -q 60 -o "$formats.tmp/avif/$name.avif" "$png" >/dev/null
  done
  # The twelve G4 scans as one fax document, and the same pages LZW-coded as a second file.
  convert "$images"/tiff-g4/*.tif -compress Group4 "$formats.tmp/tiff-multipage/scans-g4.tif"
  convert "$images"/tiff-g4/*.tif -compress LZW "$formats.tmp/tiff-multipage/scans-lzw.tif"
  mv "$formats.tmp" "$formats"
fi

# Median of `runs` runs: wall seconds, CPU seconds, peak MB; "-" when the tool refuses the input.
measure() {
  local out=$1; shift
  local samples=()
  for ((i = 0; i < runs; i++)); do
    rm -f "$out"
    if ! /usr/bin/time -f '%e %U %S %M' -o "$out.time" "$@" >/dev/null 2>"$out.err"; then
      echo "- - - -"
      return
    fi
    samples+=("$(awk '{ printf "%.3f %.3f %.0f", $1, $2 + $3, $4 / 1024 }' "$out.time")")
  done
  printf '%s\n' "${samples[@]}" | sort -n | awk -v n="$runs" 'NR == int((n + 1) / 2)' |
    tr '\n' ' '
  printf '%s\n' "$(pdfinfo "$out" 2>/dev/null | awk '/^Pages:/ { print $2 }')"
}

table=bench/RESULTS-formats.md
{
  echo "# WebP, HEIC, AVIF and multi-page TIFF"
  echo
  echo "Median of $runs runs on $(nproc) cores, $(date -u +%F). \"-\": the tool refuses the files."
  echo "nimbra-convert at $(git log -1 --format=%h), $(img2pdf --version 2>&1 | head -1)."
  echo
  echo "| folder | files | input MB | wall s ours | wall s img2pdf | CPU s ours | CPU s img2pdf | peak MB ours | peak MB img2pdf | pages ours | pages img2pdf | PDF MB ours | PDF MB img2pdf |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for folder in webp heic avif tiff-multipage; do
    dir=$formats/$folder
    files=("$dir"/*)
    mb=$(du -sm "$dir" | cut -f1)
    read -r w1 c1 p1 n1 < <(measure "$formats/$folder-ours.pdf" "$bin" "$dir" -o "$formats/$folder-ours.pdf" --force --quiet)
    read -r w2 c2 p2 n2 < <(measure "$formats/$folder-img2pdf.pdf" img2pdf "${files[@]}" -o "$formats/$folder-img2pdf.pdf")
    s1=$( [[ -f $formats/$folder-ours.pdf ]] && du -m --apparent-size "$formats/$folder-ours.pdf" | cut -f1 || echo -)
    s2=$( [[ -f $formats/$folder-img2pdf.pdf && $w2 != - ]] && du -m --apparent-size "$formats/$folder-img2pdf.pdf" | cut -f1 || echo -)
    echo "| $folder | ${#files[@]} | $mb | $w1 | $w2 | $c1 | $c2 | $p1 | $p2 | ${n1:--} | ${n2:--} | $s1 | $s2 |"
  done
} | tee "$table"
