#!/usr/bin/env bash
# Times nimbra-convert on WebP, HEIC and AVIF folders and on multi-page TIFF files, and img2pdf
# on the same files where it reads them; keeps the table in its section of bench/RESULTS.md.
#
#   bench/formats_bench.sh [--runs N] [--no-build] [--build-dir DIR] [--results FILE]
#
# The folders are made once into bench/corpus/formats from the PNG and G4 TIFF folders of the
# main corpus (made here when missing, as bench/run makes it) with cwebp, heif-enc and
# ImageMagick. nimbra-convert comes from the release preset (build/release), or from DIR.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build_dir=build/release
build=1
runs=3
results=bench/RESULTS.md
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a folder}; shift ;;
    --runs) runs=${2:?--runs needs a number}; shift ;;
    --no-build) build=0 ;;
    --results) results=${2:?--results needs a file}; shift ;;
    *) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
  shift
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bench/formats_bench: --runs needs a positive number" >&2; exit 2; }
log() { echo "bench/formats_bench: $*" >&2; }

scripts/install-deps --bench
if [[ $build -eq 1 ]]; then
  if [[ $build_dir == build/release ]]; then
    [[ -f build/release/CMakeCache.txt ]] || cmake --preset release >/dev/null
    cmake --build --preset release --target nimbra-convert -j 2 >/dev/null
  else
    [[ -f $build_dir/CMakeCache.txt ]] ||
      cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_BUILD_GUI=OFF \
        -DNIMBRA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target nimbra-convert -j 2 >/dev/null
  fi
fi
bin=$root/$build_dir/nimbra-convert
[[ -x $bin ]] || { log "no nimbra-convert at $bin"; exit 1; }

images=bench/corpus/images
if [[ ! -d $images ]]; then
  make_corpus=${NIMBRA_CORPUS_SCRIPT:-"$root/../shared/bench/make-corpus.sh"}
  log "making the corpus (once) with $make_corpus"
  rm -rf "$images.tmp"
  bash "$make_corpus" "$images.tmp" >/dev/null
  mv "$images.tmp" "$images"
fi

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
out=bench/out/formats
mkdir -p "$out"

# Runs of both tools in turn (ours, img2pdf, ours, …) after a warm-up of each; prints, per
# tool, the medians "wall-s cpu-s peak-MB pages PDF-MB", or "- - - - -" when the tool refuses
# the files (its message is kept in $out/NAME.err).
measure_pair() {
  local name=$1 dir=$2
  local -a files=("$dir"/*)
  local -a ours=("$bin" "$dir" -o "$out/$name-ours.pdf" --force --quiet)
  local -a theirs=(img2pdf "${files[@]}" -o "$out/$name-img2pdf.pdf")
  local tool
  for tool in ours theirs; do
    : >"$out/$name-$tool.samples"
    rm -f "$out/$name-$tool.failed"
  done
  local i
  for ((i = 0; i <= runs; i++)); do
    for tool in ours theirs; do
      [[ -e $out/$name-$tool.failed ]] && continue
      local -n argv=$tool
      if ! /usr/bin/time -f '%e %U %S %M' -o "$out/$name-$tool.time" "${argv[@]}" \
          >/dev/null 2>"$out/$name-$tool.err"; then
        touch "$out/$name-$tool.failed"
        continue
      fi
      ((i == 0)) && continue # the warm-up
      awk '{ printf "%.3f %.3f %.1f\n", $1, $2 + $3, $4 / 1000 }' "$out/$name-$tool.time" \
        >>"$out/$name-$tool.samples"
    done
  done
  for tool in ours theirs; do
    local pdf=$out/$name-$( [[ $tool == ours ]] && echo ours || echo img2pdf ).pdf
    if [[ -e $out/$name-$tool.failed ]]; then
      echo "- - - - -"
      continue
    fi
    local median pages size
    median=$(python3 -c 'import statistics, sys
rows = [list(map(float, l.split())) for l in sys.stdin if l.strip()]
print(" ".join(f"{statistics.median(c):.{d}f}" for c, d in zip(zip(*rows), (2, 2, 1))))' \
      <"$out/$name-$tool.samples")
    pages=$(pdfinfo "$pdf" 2>/dev/null | awk '/^Pages:/ { print $2 }')
    size=$(stat -c %s "$pdf" | awk '{ printf "%.2f", $1 / 1e6 }')
    echo "$median ${pages:--} $size"
  done
}

started=$(date -u '+%F %H:%M')
load=$(cut -d' ' -f1 /proc/loadavg)
section=$(mktemp)
trap 'rm -f "$section"' EXIT
{
  echo "## WebP, HEIC, AVIF and multi-page TIFF"
  echo
  echo "Latest \`bench/formats_bench.sh --runs $runs\`: $started UTC, nimbra-convert at" \
    "$(python3 -c 'import sys; sys.path.insert(0, "bench"); import results_file; print(results_file.commit())')," \
    "$(img2pdf --version 2>&1 | head -1). Machine:" \
    "$(python3 -c 'import sys; sys.path.insert(0, "bench"); import results_file; print(results_file.machine())');" \
    "load average $load when it started."
  echo "Medians of $runs runs of each tool after a warm-up, the tools in turn; CPU is user +"
  echo "system time, peak the largest resident set (GNU time); MB are 10⁶ bytes. The folders are"
  echo "the corpus's twelve 1600 × 1200 PNGs made WebP (\`cwebp -q 85\`), HEIC (\`heif-enc -q 60\`)"
  echo "and AVIF (\`heif-enc -A -q 60\`), and its twelve G4 scans as one 12-page G4 TIFF and one"
  echo "12-page LZW TIFF. \"-\": the tool refuses the files."
  echo
  echo "| folder | files | input MB | wall s ours | wall s img2pdf | CPU s ours | CPU s img2pdf | peak MB ours | peak MB img2pdf | pages ours | pages img2pdf | PDF MB ours | PDF MB img2pdf |"
  echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
  for folder in webp heic avif tiff-multipage; do
    dir=$formats/$folder
    files=("$dir"/*)
    mb=$(cat "${files[@]}" | wc -c | awk '{ printf "%.2f", $1 / 1e6 }')
    { read -r w1 c1 p1 n1 s1; read -r w2 c2 p2 n2 s2; } < <(measure_pair "$folder" "$dir")
    echo "| $folder | ${#files[@]} | $mb | $w1 | $w2 | $c1 | $c2 | $p1 | $p2 | $n1 | $n2 | $s1 | $s2 |"
  done
  echo
  for folder in webp heic avif tiff-multipage; do
    if [[ -e $out/$folder-theirs.failed ]]; then
      echo "img2pdf on $folder: $(grep -v '^\s*$' "$out/$folder-theirs.err" | tail -1)"
      echo
    fi
  done
} >"$section"
cat "$section"
python3 bench/results_file.py "$results" "## WebP, HEIC, AVIF and multi-page TIFF" <"$section"
log "written to $results"
if [[ -e $out/webp-ours.failed || -e $out/heic-ours.failed || -e $out/avif-ours.failed ||
      -e $out/tiff-multipage-ours.failed ]]; then
  log "nimbra-convert refused a folder: see $out/*-ours.err"
  exit 1
fi
