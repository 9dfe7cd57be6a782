#pragma once

#include "PixelReader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace nimbra::imaging {

// A pixel reader for decoders that hand out the whole image at once as interleaved samples (RGB
// or RGBA, 8 bits, or 16 bits big-endian). Subclasses decode in their constructor, set the
// layout (model Rgb, bitsPerComponent 8 or 16, alphaBits 0 or the same depth) and call
// `setRows`; rows are then handed out with the alpha samples split off into the soft mask's row.
class InterleavedRows : public PixelReader {
public:
    void readRow(uint8_t* color, uint8_t* alpha) override;

protected:
    explicit InterleavedRows(std::string path) : path_(std::move(path)) {}

    // `first` points at the top row; rows are `stride` bytes apart, each `interleavedAlpha`
    // true when it holds an alpha sample after the colour samples of every pixel (alpha that
    // the layout drops when it has no alpha).
    void setRows(const uint8_t* first, size_t stride, bool interleavedAlpha);

    // Whether every alpha sample of the rows is fully opaque, so that no soft mask is needed.
    bool alphaIsOpaque() const;

private:
    std::string path_;
    const uint8_t* first_ = nullptr;
    size_t stride_ = 0;
    bool interleavedAlpha_ = false;
    uint32_t row_ = 0;
};

} // namespace nimbra::imaging
