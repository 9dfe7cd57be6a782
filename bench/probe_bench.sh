#!/bin/sh
# Builds the probe benchmark optimised (the image layer and the fixture writers it needs) and
# runs it.   bench/probe_bench.sh [folder]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/bench-probe"
mkdir -p "$out"
support="SourceImage PngFixtures JpegFixtures GifFixtures Jp2Fixtures TempDir"
sources=""
for name in $support; do sources="$sources $root/tests/support/$name.cpp"; done
c++ -std=c++20 -O2 -DNDEBUG -I"$root/src/imaging" -I"$root/tests/support" \
    $(pkg-config --cflags libopenjp2) "$root/bench/probe_bench.cpp" "$root"/src/imaging/*.cpp \
    $sources $(pkg-config --libs libopenjp2 libexif jbig2dec) -lpng -ljpeg -lgif -ltiff -lz \
    -o "$out/probe_bench"
exec "$out/probe_bench" "$@"
