#pragma once

#include "ImageFile.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nimbra::imaging {

// How the pixel data of a BMP file is stored.
enum class BmpEncoding {
    Palette,   // 1, 2, 4 or 8 bits of palette index per pixel
    Rle4,      // run-length coded 4-bit indices
    Rle8,      // run-length coded 8-bit indices
    BitFields, // 16 or 32 bits per pixel, channels given by masks
    Bgr24,     // 24 bits per pixel, blue, green, red
};

// One colour channel of a bit-field pixel: `mask` shifted down by `shift` gives a value of
// `bits` bits. A channel with no mask bits reads as 0.
struct BmpChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint32_t read(uint32_t pixel) const { return (pixel & mask) >> shift; }
    uint32_t maximum() const { return bits == 0 ? 0 : (uint32_t{0xffffffff} >> (32 - bits)); }
};

// The parsed headers of a BMP file: the file header, any of the info header variants (OS/2 1.x
// core, OS/2 2.x, Windows 3.x info, Adobe's V2/V3, V4, V5), the bit masks and the palette.
// Everything here has been checked against the file's size, so a reader can rely on it.
struct BmpHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    int bitsPerPixel = 0;
    BmpEncoding encoding = BmpEncoding::Palette;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0; // bytes of pixel data available in the file from dataOffset
    double xPixelsPerMetre = 0;
    double yPixelsPerMetre = 0;

    // Palette encodings: the colours, three bytes (R, G, B) each, padded with black to
    // 2^bitsPerPixel entries so that every index in the data names a colour.
    std::vector<uint8_t> palette;
    // How many palette entries the file itself holds.
    uint32_t fileColours = 0;

    // BitFields: red, green, blue and alpha (alpha has no bits when the file gives no mask).
    std::array<BmpChannel, 4> channels;

    uint64_t iccOffset = 0; // an embedded profile (V5), size 0 when none
    uint64_t iccSize = 0;

    bool hasAlphaMask() const { return channels[3].bits > 0; }
    // Bytes per stored row, padded to four bytes.
    uint64_t rowStride() const { return (uint64_t{width} * bitsPerPixel + 31) / 32 * 4; }
    // Bytes of a stored row that hold pixels.
    uint64_t rowPixelBytes() const { return (uint64_t{width} * bitsPerPixel + 7) / 8; }
};

// Reads and checks the headers and palette of the BMP file. Throws CorruptImage for damaged or
// inconsistent headers, UnsupportedImage for variants this reader does not decode (embedded
// JPEG or PNG, OS/2 Huffman and RLE24).
BmpHeader ReadBmpHeader(const ImageFile& file);

} // namespace nimbra::imaging
