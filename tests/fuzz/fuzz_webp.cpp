// libFuzzer target: the WebP probe and pixel reader (libwebp, its animation decoder) on arbitrary
// bytes.
#include "fuzz_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbra::imaging::formats;
    nimbra::fuzz::RunReaders(data, size, "webp", {ProbeWebp, PassThroughWebp, OpenWebpPixels});
    return 0;
}
