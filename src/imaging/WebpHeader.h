#pragma once

#include "ImageFile.h"
#include "JpegExif.h"

#include <cstdint>
#include <vector>

namespace nimbra::imaging {

// What a WebP file's RIFF chunks say, read without decoding: the canvas, how the (first) image
// is coded, and where the colour profile and EXIF data lie.
struct WebpHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool lossless = false; // the first image is VP8L
    bool hasAlpha = false;
    bool animated = false;
    uint32_t frames = 1;
    std::vector<uint8_t> iccProfile; // as stored, empty when none
    std::vector<uint8_t> exif;       // the EXIF chunk's TIFF data, empty when none
};

// Walks the chunks of the WebP file. Throws CorruptImage when it is no WebP file, a chunk
// reaches past the end of the file, or the image size cannot be read.
WebpHeader ReadWebpHeader(const ImageFile& file);

namespace formats {
// The orientation and resolution of a WebP EXIF chunk (TIFF data, with or without the "Exif"
// prefix a JPEG marker has).
jpeg::ExifFacts ReadWebpExif(const std::vector<uint8_t>& exif);
} // namespace formats

} // namespace nimbra::imaging
