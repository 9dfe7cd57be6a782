#pragma once

#include <cstdint>
#include <string>

namespace nimbra::test {

// A HEIC or AVIF file for tests, made by heif-enc (libheif with x265 or libaom) from a pattern
// PNG, or, when the fixture asks for an orientation, by libheif's encoder with that orientation as
// the file's transforms and in an EXIF block (8-bit RGB, no alpha). Sizes are even: the codecs
// code 4:2:0 chroma.
struct HeifSpec {
    uint32_t width = 24;
    uint32_t height = 16;
    bool avif = false; // else HEIC
    bool lossless = false;
    bool alpha = false;
    int bitDepth = 8;        // 8, 10 or 12
    int exifOrientation = 0; // 1 to 8: the file's transforms and EXIF state this orientation
    bool photo = false;      // PhotoSample's smooth pattern instead of PatternSample's
    int quality = 60;        // of lossy coding, 0 to 100
};

// Writes the file; `scratch` is a folder for the intermediate files. Throws when heif-enc fails.
void WriteHeif(const std::string& path, const HeifSpec& spec, const std::string& scratch);

// What heif-convert, libheif's reference decoder, makes of `heif`: a PNG written to `png`.
// Throws when heif-convert fails.
void DecodeHeifWithHeifConvert(const std::string& heif, const std::string& png);

} // namespace nimbra::test
