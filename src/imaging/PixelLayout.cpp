/*
 * Derives the samples per pixel and the bytes per packed row from a layout's fields.
 */
#include "PixelReader.h"

namespace nimbra::imaging {

int PixelLayout::components() const {
    switch (model) {
    case ColorModel::Gray:
    case ColorModel::Indexed:
        return 1;
    case ColorModel::Rgb:
    case ColorModel::Lab:
        return 3;
    case ColorModel::Cmyk:
        return 4;
    }
    return 1;
}

// Rounds up to whole bytes: 10 RGB pixels at 1 bit are 30 bits, so 4 bytes. The product is formed
// in 64 bits so that large widths do not overflow.
size_t PixelLayout::colorRowBytes() const {
    const uint64_t bits = uint64_t{width} * static_cast<uint64_t>(components()) *
                          static_cast<uint64_t>(bitsPerComponent);
    return static_cast<size_t>((bits + 7) / 8);
}

size_t PixelLayout::alphaRowBytes() const {
    const uint64_t bits = uint64_t{width} * static_cast<uint64_t>(alphaBits);
    return static_cast<size_t>((bits + 7) / 8);
}

} // namespace nimbra::imaging
