// The Png probe, pass-through and pixel reader on any bytes.
#include "Formats.h"
#include "FuzzInput.h"
#include "ImageFile.h"

using namespace nimbra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::WriteInput(data, size);
    // Only PtlException counts as a normal refusal of bad bytes. An exception of another type
    // leaves this function, and libFuzzer then stops and reports the input that caused it.
    try {
        imaging::ImageFile file(path);
        const imaging::ImageInfo info = imaging::formats::ProbePng(file);
        imaging::formats::PassThroughPng(file, info);
    } catch (const PtlException&) {
    }
    try {
        auto reader = imaging::formats::OpenPngPixels(path);
        fuzz::ReadRows(*reader);
    } catch (const PtlException&) {
    }
    return 0;
}
