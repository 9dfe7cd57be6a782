// libFuzzer target: the HEIC/AVIF probe and pixel reader (libheif with its HEVC and AV1 decoders)
// on arbitrary bytes.
#include "fuzz_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbra::imaging::formats;
    nimbra::fuzz::RunReaders(data, size, "heif", {ProbeHeif, PassThroughHeif, OpenHeifPixels});
    return 0;
}
