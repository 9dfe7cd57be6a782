#pragma once

#include "SourceImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

enum class TiffColour { MinIsWhite, MinIsBlack, Rgb, Palette, Cmyk, CieLab, YCbCr };

enum class TiffCompression {
    None,
    Lzw,
    Deflate,
    PackBits,
    Jpeg,        // Rgb written as YCbCr JPEG (colour), or MinIsBlack 8-bit
    CcittRle,    // bilevel only
    CcittG3,     // one-dimensional
    CcittG3TwoD, // mixed one- and two-dimensional
    CcittG4,
};

enum class TiffAlpha { None, Associated, Unassociated, Unspecified };

enum class TiffResolutionUnit { Absent, None, Inch, Centimetre };

// A TIFF file for tests, written with libtiff. The defaults give a small 8-bit RGB image in
// one uncompressed strip.
struct TiffOptions {
    uint32_t width = 19;
    uint32_t height = 11;
    int bitsPerSample = 8;
    TiffColour colour = TiffColour::Rgb;
    TiffCompression compression = TiffCompression::None;
    TiffAlpha alpha = TiffAlpha::None;
    bool separatePlanes = false;
    uint32_t tileSize = 0;     // 0: strips; else square tiles of this size (a multiple of 16)
    uint32_t rowsPerStrip = 0; // 0: one strip
    uint16_t orientation = 1;
    bool lsbFillOrder = false; // bits of each byte in reverse order
    bool group3FillBits = false;
    bool bigEndian = false;
    int pages = 1;
    TiffResolutionUnit resolutionUnit = TiffResolutionUnit::Absent;
    float xResolution = 0;
    float yResolution = 0;
    std::vector<uint8_t> iccProfile = {};
    // Palette: each 16-bit colour map entry is its 8-bit palette value times this factor plus
    // this offset (at most 65535).
    uint32_t colourMapFactor = 257;
    uint32_t colourMapOffset = 0;
    bool photo = false; // colour samples of PhotoSample's pattern instead of PatternSample's
    bool reducedResolution = false; // marked as a reduced-resolution copy (a thumbnail)
};

// Writes the TIFF file and returns the samples it stores: `channels` = samples per pixel
// (alpha and other extra samples last), `bitDepth` = bits per sample, values as stored (MinIsWhite
// not inverted, CIELab a and b as two's complement, associated alpha premultiplied). Palette
// images also get `palette`, the colour map as 8-bit RGB. For JPEG these are the samples handed
// to the encoder, not what decoding gives back: compare with DecodeTiffRgba instead.
SourceImage WriteTiff(const std::string& path, const TiffOptions& options);

// Writes a TIFF file of one page (directory) per entry of `pages`, each with its own options
// (byte order from the first), and returns the samples of each page as WriteTiff does.
std::vector<SourceImage> WriteTiffPages(const std::string& path,
                                        const std::vector<TiffOptions>& pages);

// Overwrites the data of the first strip of directory `directory` (0 for the first) with bytes
// that no TIFF coding reads as valid.
void DamageTiffStrip(const std::string& path, int directory);

// The first page of the TIFF file at `path` as libtiff's RGBA interface decodes it: 8-bit
// R, G, B, A per pixel (channels 4), stored row order, colour premultiplied by alpha.
SourceImage DecodeTiffRgba(const std::string& path);

} // namespace nimbra::test
