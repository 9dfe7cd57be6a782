/*
 * Hands out rows of an image already decoded in memory, three colour samples per pixel with an
 * optional fourth for alpha, splitting colour and alpha into separate buffers. setRows must come
 * first; it keeps the pointer without copying, so the pixels must outlive the reads.
 */
#include "InterleavedRows.h"

#include "Probe.h"
#include "PtlException.h"

#include <cstring>

namespace nimbra::imaging {

void InterleavedRows::setRows(const uint8_t* first, size_t stride, bool interleavedAlpha) {
    first_ = first;
    stride_ = stride;
    interleavedAlpha_ = interleavedAlpha;
}

bool InterleavedRows::alphaIsOpaque() const {
    if (!interleavedAlpha_) {
        return true;
    }
    const size_t sampleBytes = layout_.bitsPerComponent / 8;
    const size_t pixelBytes = 4 * sampleBytes;
    for (uint32_t y = 0; y < layout_.height; ++y) {
        const uint8_t* row = first_ + size_t{y} * stride_;
        for (uint32_t x = 0; x < layout_.width; ++x) {
            // Alpha follows three colour samples: for x = 2 it lies at byte 11 with 8-bit samples
            // and at byte 22 with 16-bit ones. Opaque is all bits set, so byte order does not
            // matter.
            const uint8_t* a = row + x * pixelBytes + 3 * sampleBytes;
            if (a[0] != 0xff || (sampleBytes == 2 && a[1] != 0xff)) {
                return false;
            }
        }
    }
    return true;
}

void InterleavedRows::readRow(uint8_t* color, uint8_t* alpha) {
    if (row_ >= layout_.height) {
        ThrowImageError(PtlException::CorruptImage, path_, "read past the last row");
    }
    const uint8_t* in = first_ + size_t{row_++} * stride_;
    const size_t sampleBytes = layout_.bitsPerComponent / 8;
    const size_t colorBytes = 3 * sampleBytes;
    if (!interleavedAlpha_) {
        std::memcpy(color, in, layout_.width * colorBytes);
        return;
    }
    const size_t pixelBytes = colorBytes + sampleBytes;
    for (uint32_t x = 0; x < layout_.width; ++x) {
        const uint8_t* pixel = in + x * pixelBytes;
        std::memcpy(color + x * colorBytes, pixel, colorBytes);
        // With no alpha in the layout the fourth sample is skipped and the alpha buffer is left
        // untouched.
        if (layout_.alphaBits != 0) {
            std::memcpy(alpha + x * sampleBytes, pixel + colorBytes, sampleBytes);
        }
    }
}

} // namespace nimbra::imaging
