#pragma once

// Reading a PNG file's chunk structure without libpng: the header, the chunks before the image
// data and where the image data lies. Decoding the pixels is left to libpng (PngPixelReader.cpp).

#include "ImageFile.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace nimbra::imaging::png {

enum ColorType : int { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, RgbAlpha = 6 };

struct PngStructure {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
    std::vector<uint8_t> palette; // RGB triples of PLTE
    bool hasTransparency = false; // a tRNS chunk
    bool hasIccProfile = false;
    std::vector<uint8_t> compressedIcc; // the iCCP data after its name and method
    uint32_t pixelsPerUnitX = 0;
    uint32_t pixelsPerUnitY = 0;
    bool unitIsMetre = false;
    int orientation = 1; // from an eXIf chunk before the image data, 1 to 8
    // (offset, length) of the data of every IDAT chunk; only filled when asked for.
    std::vector<std::pair<uint64_t, uint64_t>> imageData;
};

// Walks the chunks up to the first IDAT (or, with `collectImageData`, up to IEND, checking the
// CRC of every IDAT). Throws CorruptImage on a damaged structure or header.
PngStructure ReadPngStructure(ImageFile& file, bool collectImageData);

// Samples per pixel of a colour type.
int PngChannels(int colorType);

} // namespace nimbra::imaging::png
