// libFuzzer target: the Jbig2 probe, pass-through and pixel reader on arbitrary bytes.
#include "fuzz_reader_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nimbra::imaging::formats;
    nimbra::fuzz::RunReaders(data, size, "jb2", {ProbeJbig2, PassThroughJbig2, OpenJbig2Pixels});
    return 0;
}
