#!/bin/sh
# Builds the desktop program's benchmark in the release preset and runs it offscreen:
#   bench/window_bench.sh [COUNT]     (default 10,000 images)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release --target nimbra_window_bench >/dev/null
exec build/release/nimbra_window_bench "$@"
