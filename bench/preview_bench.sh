#!/bin/sh
# Builds the page preview's benchmark in the release preset, writes its images once into
# build/release/preview-bench and runs it offscreen:
#   bench/preview_bench.sh
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target nimbra_preview_bench >/dev/null
images=build/release/preview-bench
if [ ! -e "$images/c-scan-600dpi.tif" ]; then
    rm -rf "$images"
    build/release/nimbra_preview_bench make "$images"
fi
exec build/release/nimbra_preview_bench run "$images"
