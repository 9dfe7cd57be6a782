// libFuzzer target: the Bmp probe, pass-through and pixel reader on arbitrary bytes.
#include "fuzz_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbra::imaging::formats;
    nimbra::fuzz::RunReaders(data, size, "bmp", {ProbeBmp, PassThroughBmp, OpenBmpPixels});
    return 0;
}
