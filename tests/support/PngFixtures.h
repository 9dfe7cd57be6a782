#pragma once

#include "SourceImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

enum class PngColor { Gray = 0, Rgb = 2, Palette = 3, GrayAlpha = 4, Rgba = 6 };

// A PNG for libpng to write: every colour type and bit depth PNG allows.
struct PngSpec {
    uint32_t width = 7;
    uint32_t height = 5;
    PngColor color = PngColor::Rgb;
    int bitDepth = 8;
    bool interlaced = false;
    int paletteEntries = 0; // Palette: entries in PLTE, 0 for 2^bitDepth
    // tRNS: an alpha per palette entry, or for grey and RGB the colour of pixel (0, 0) as the
    // one transparent colour.
    bool transparency = false;
    std::vector<uint8_t> iccProfile = {}; // an iCCP chunk when not empty
    uint32_t pixelsPerMetreX = 0;         // a pHYs chunk in pixels per metre when not zero
    uint32_t pixelsPerMetreY = 0;
    int exifOrientation = 0;        // an eXIf chunk with this orientation when not zero
    std::vector<uint8_t> exif = {}; // an eXIf chunk with exactly these bytes when not empty
    bool photo = false;             // PhotoSample's smooth pattern instead of PatternSample's
};

// Writes a PNG with libpng's encoder and returns the pixels it holds. Throws on failure.
SourceImage WritePng(const std::string& path, const PngSpec& spec);

// How many samples a pixel of the colour has in a PNG.
int PngChannelCount(PngColor color);

} // namespace nimbra::test
