#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nimbra::imaging {

// The colour models a PDF image XObject can carry.
enum class ColorModel { Gray, Rgb, Cmyk, Indexed, Lab };

// The shape of decoded pixels, in PDF's terms.
struct PixelLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    ColorModel model = ColorModel::Rgb;
    int bitsPerComponent = 8; // 1, 2, 4, 8 or 16
    // Indexed only: the palette, `paletteModel` samples of 8 bits per entry, at most
    // 2^bitsPerComponent entries. Every index a reader hands out is below the entry count.
    ColorModel paletteModel = ColorModel::Rgb;
    std::vector<uint8_t> palette;
    // 0 for no alpha; 8 or 16 when every row comes with a separate alpha row (a soft mask).
    int alphaBits = 0;
    std::vector<uint8_t> iccProfile; // for the colour samples (the palette's, for Indexed)
    int orientation = 1;             // EXIF / TIFF orientation, 1 to 8

    int components() const;
    size_t colorRowBytes() const;
    size_t alphaRowBytes() const;
};

// Decoded pixels, top row first, one row at a time, so that memory stays near one row where the
// format allows. Samples are packed as PDF lays them out: most significant bit first, each row
// padded to a whole byte, 16-bit samples big-endian. For 1-bit grey, 0 is black.
class PixelReader {
public:
    virtual ~PixelReader() = default;
    PixelReader(const PixelReader&) = delete;
    PixelReader& operator=(const PixelReader&) = delete;

    const PixelLayout& layout() const { return layout_; }

    // Fills the next row: layout().colorRowBytes() bytes into `color` and, when the layout has
    // alpha, layout().alphaRowBytes() bytes into `alpha` (otherwise `alpha` may be null).
    // Throws PtlException (CorruptImage) when the data ends early or is damaged.
    virtual void readRow(uint8_t* color, uint8_t* alpha) = 0;

protected:
    PixelReader() = default;
    PixelLayout layout_;
};

} // namespace nimbra::imaging
