// The Jpeg probe, pass-through and pixel reader on any bytes.
#include "Formats.h"
#include "FuzzInput.h"
#include "ImageFile.h"

using namespace nimbra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    try {
        imaging::ImageFile file(path);
        const imaging::ImageInfo info = imaging::formats::ProbeJpeg(file);
        imaging::formats::PassThroughJpeg(file, info);
    } catch (const PtlException&) {
    }
    // The pixel reader has its own try block, so input that makes the probe or the pass-through
    // throw still reaches it. Both blocks read the one scratch file written above.
    try {
        auto reader = imaging::formats::OpenJpegPixels(path);
        fuzz::ReadRows(*reader);
    } catch (const PtlException&) {
    }
    return 0;
}
