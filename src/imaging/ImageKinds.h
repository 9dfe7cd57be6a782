#pragma once

#include <cstdint>

namespace nimbra::imaging {

// Values as the image list, the information dialog and the stored settings know them.

enum class GraphicType : uint32_t {
    Png = 0,
    Jpeg = 1,
    Gif = 2, // shown as "GITT"
    Tiff = 3,
    Bmp = 4,
    Jpeg2000 = 5,
    Jbig2 = 6,
    Webp = 7,
    Heic = 8, // HEIF with HEVC-coded images
    Avif = 9, // HEIF with AV1-coded images
    NotProbed = 10000,
};

enum class Compression : int {
    None = 0,
    Flate = 1,
    Lzw = 2,
    RunLength = 3,
    Rle4 = 4,
    Rle8 = 5,
    CcittFax = 6,
    Dct = 7,
    Jpeg2000 = 8,
    Jbig2 = 9,
    SgiLog = 10,
    SgiLog24 = 11,
    CcittFax3 = 12,
    CcittFax4 = 13,
    Vp8 = 14,  // lossy WebP
    Vp8l = 15, // lossless WebP
    Hevc = 16, // HEIC
    Av1 = 17,  // AVIF
};

enum class ColorSpace : int {
    Monochrome = 0,
    Gray = 1,
    GrayAlpha = 2,
    Rgb = 3,
    RgbAlpha = 4,
    Cmyk = 5,
    YCbCr = 6,
    Lab = 7,
    Indexed = 8,
    LogLuv = 9,
    Xyz = 10,
    Ycck = 11,
};

enum class CcittScheme : int {
    Other = 0,
    Group4 = 1,
    Group3OneD = 2,
    Group3TwoD = 3,
};

} // namespace nimbra::imaging
