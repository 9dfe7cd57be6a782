#pragma once

#include "SourceImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

// Which info header a BMP fixture carries.
enum class BmpHeaderKind {
    Core, // OS/2 1.x, 12 bytes, three-byte palette entries, no resolution
    Info, // Windows 3.x, 40 bytes (bit masks, when used, follow it)
    V4,   // 108 bytes, masks inside
    V5,   // 124 bytes, masks inside, may embed an ICC profile
};

// How the pixels of a BMP fixture are stored.
enum class BmpStorage {
    Palette,   // 1, 2, 4 or 8 bits of index
    Rle,       // RLE8 (8 bits) or RLE4 (4 bits), with encoded and absolute runs
    Rgb,       // 24 bits, or 16 (5-5-5) and 32 bits without masks
    BitFields, // 16 or 32 bits with the masks of BmpOptions::masks
};

struct BmpOptions {
    uint32_t width = 13;
    uint32_t height = 7;
    int bitsPerPixel = 24;
    BmpStorage storage = BmpStorage::Rgb;
    BmpHeaderKind header = BmpHeaderKind::Info;
    bool topDown = false;
    // Palette entries written (0: 2^bitsPerPixel). The pixels use only these.
    uint32_t paletteColours = 0;
    // Red, green, blue, alpha masks for BitFields (alpha 0: no alpha).
    std::array<uint32_t, 4> masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
    // Alpha values in BitFields 32-bit data: varying, or one value for every pixel.
    enum class Alpha { Varying, AllZero, AllOpaque } alpha = Alpha::Varying;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    std::vector<uint8_t> iccProfile; // V5 only
    // RLE only: start the data with a delta that skips pixels (they read as palette entry 0).
    bool rleDelta = false;
};

// The bytes of a BMP file made as `options` say, with its pixels in `source` as a viewer shows
// them: 8-bit R, G, B, and A when the image shows alpha (channels 3 or 4), top row first.
std::vector<uint8_t> EncodeBmp(const BmpOptions& options, SourceImage* source = nullptr);

// Writes EncodeBmp(options) to `path` and returns its source pixels.
SourceImage WriteBmp(const std::string& path, const BmpOptions& options);

// Writes `bytes` to `path` (for damaged variants of a fixture).
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace nimbra::test
