#!/usr/bin/env bash
# Memory per page: the peak memory of nimbra-convert at 1,000 and 10,000 pages, against qpdf
# alone building the same pages (nimbra_qpdf_page_floor), for small decoded images (BMP, their
# pixels spooled until the writer takes them) and small pass-through images (JPEG, read when the
# writer takes them). Per page = (peak at 10,000 - peak at 1,000) / 9,000.
#
#   bench/page_memory.sh [BUILD_DIR]    default build/release (configured if it is not)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/release}
cd "$root"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target nimbra-convert nimbra_qpdf_page_floor -j 2 >/dev/null
convert_bin="$build/nimbra-convert"
floor_bin="$build/nimbra_qpdf_page_floor"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One 8 x 8 image of each kind, linked under 10,000 names (the folder order is the name order).
python3 - "$work" <<'PY'
import struct, sys, pathlib
work = pathlib.Path(sys.argv[1])
w = h = 8
row = b"".join(bytes([40, 90, 160]) for _ in range(w))
pixels = row * h
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
(work / "one.bmp").write_bytes(header + info + pixels)
PY
convert -size 8x8 xc:'#285aa0' -quality 90 "$work/one.jpg"
for kind in bmp jpg; do
  for n in 1000 10000; do
    mkdir -p "$work/$kind$n"
    for ((i = 0; i < n; i++)); do
      ln "$work/one.$kind" "$work/$kind$n/$(printf 'p%05d' "$i").$kind"
    done
  done
done

# Peak memory in KB of one run: ours (bmp, jpg) or qpdf alone (decoded, jpeg), at `n` pages.
peak_kb() {
  local kind=$1 n=$2
  {
    case "$kind" in
      bmp | jpg) /usr/bin/time -f %M "$convert_bin" --quiet --force -o "$work/out.pdf" "$work/$kind$n" ;;
      decoded | jpeg) /usr/bin/time -f %M "$floor_bin" "$kind" "$n" "$work/floor.pdf" ;;
    esac
  } 2>&1 >/dev/null | tail -1
}

per_page() { echo $(( ($2 - $1) * 1024 / 9000 )); }

row() {
  local what=$1 kind=$2 low high
  low=$(peak_kb "$kind" 1000)
  high=$(peak_kb "$kind" 10000)
  printf '| %s | %d KB | %d KB | %d bytes |\n' "$what" "$low" "$high" "$(per_page "$low" "$high")"
}

printf '| What | peak at 1,000 pages | peak at 10,000 pages | per page |\n|---|---|---|---|\n'
row "nimbra-convert, 8 x 8 BMP (decoded)" bmp
row "qpdf alone, the same pages (decoded)" decoded
row "nimbra-convert, 8 x 8 JPEG (as it is)" jpg
row "qpdf alone, the same pages (JPEG)" jpeg
