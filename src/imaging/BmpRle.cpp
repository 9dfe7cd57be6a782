/*
 * Decodes run-length coded bitmap rows on demand, without holding the whole picture. The
 * constructor walks the codes once, checks that none is cut off and records, for the rows it
 * reaches, where their codes begin and at which column. decodeRow looks a row up in that index and
 * replays its codes from there, so no row depends on an earlier call. Both walks must move the
 * column and the read position alike, since decodeRow relies on bounds the constructor has
 * checked.
 */
#include "BmpRle.h"

#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstring>

namespace nimbra::imaging {

namespace {

// Escape codes that follow a zero count byte.
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;

// The bytes an absolute run of `count` pixels takes, and with its padding to 16 bits.
size_t LiteralBytes(uint8_t count, bool fourBit) {
    // An odd RLE4 count leaves half of its last byte unused: 5 pixels take 3 bytes, which padding
    // makes 4.
    return fourBit ? (size_t{count} + 1) / 2 : count;
}
size_t PaddedLiteralBytes(uint8_t count, bool fourBit) {
    const size_t bytes = LiteralBytes(count, fourBit);
    return bytes + (bytes % 2);
}

// Pixel `i` of a run or literal: RLE4 holds two pixels per byte, high nibble first.
uint8_t PixelOf(uint8_t byte, uint32_t i, bool fourBit) {
    return fourBit ? ((i % 2 == 0) ? byte >> 4 : byte & 0x0f) : byte;
}

} // namespace

BmpRleRows::BmpRleRows(std::vector<uint8_t> data, uint32_t width, uint32_t height, bool fourBit,
                       const std::string& path)
    : data_(std::move(data)), width_(width), height_(height), fourBit_(fourBit) {
    const auto cutOff = [&path] {
        ThrowImageError(PtlException::CorruptImage, path, "the run-length data is cut off");
    };
    // Wide enough that deltas and literal runs past the row can never wrap around.
    uint64_t x = 0;
    uint64_t y = 0;
    size_t position = 0;
    if (height_ > 0) {
        rows_.push_back({0, 0, 0});
    }
    while (y < height_ && position + 2 <= data_.size()) {
        const uint8_t count = data_[position];
        const uint8_t value = data_[position + 1];
        position += 2;
        uint64_t nextY = y;
        if (count > 0) {
            if (x < width_) { // a run is cut at the row's end
                x = std::min<uint64_t>(x + count, width_);
            }
            continue;
        } else if (value == kEndOfLine) {
            x = 0;
            nextY = y + 1;
        } else if (value == kEndOfBitmap) {
            return;
        } else if (value == kDelta) {
            if (data_.size() - position < 2) {
                cutOff();
            }
            // A delta keeps the column across rows: from column 5 of row 2, a delta of 3, 1 starts
            // row 3 at column 8.
            x += data_[position];
            nextY = y + data_[position + 1];
            position += 2;
        } else {
            if (data_.size() - position < LiteralBytes(value, fourBit_)) {
                cutOff();
            }
            x += value;
            // The padding byte may be missing at the very end of the data, so the step stops
            // there; this also keeps the size subtractions above from wrapping.
            position += std::min(PaddedLiteralBytes(value, fourBit_), data_.size() - position);
            continue;
        }
        // A delta that stays on its row adds no entry, so row numbers strictly ascend, as the
        // binary search in decodeRow needs.
        if (nextY != y) {
            y = nextY;
            if (y < height_) {
                rows_.push_back({static_cast<uint32_t>(y), x, position});
            }
        }
    }
    // A single byte left over is half a code and an error; data that ends between codes is
    // accepted.
    if (y < height_ && position < data_.size() && position + 2 > data_.size()) {
        cutOff();
    }
}

void BmpRleRows::decodeRow(uint32_t row, uint8_t* indices) const {
    std::memset(indices, 0, width_);
    const auto start =
        std::lower_bound(rows_.begin(), rows_.end(), row,
                         [](const RowStart& r, uint32_t wanted) { return r.row < wanted; });
    if (start == rows_.end() || start->row != row) {
        return; // no code reaches this row: index 0 throughout
    }
    uint64_t x = start->column;
    size_t position = start->position;
    const auto put = [&](uint8_t index) {
        if (x < width_) {
            indices[x] = index;
        }
        ++x;
    };
    while (position + 2 <= data_.size()) {
        const uint8_t count = data_[position];
        const uint8_t value = data_[position + 1];
        position += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count && x < width_; ++i) {
                put(PixelOf(value, i, fourBit_));
            }
        } else if (value == kEndOfLine || value == kEndOfBitmap) {
            return;
        } else if (value == kDelta) {
            if (data_.size() - position < 2 || data_[position + 1] != 0) {
                return; // on to a later row
            }
            x += data_[position];
            position += 2;
        } else {
            for (uint32_t i = 0; i < value; ++i) {
                // No bounds check is needed here: the constructor has thrown if these bytes run
                // past the data.
                put(PixelOf(data_[position + (fourBit_ ? i / 2 : i)], i, fourBit_));
            }
            position += std::min(PaddedLiteralBytes(value, fourBit_), data_.size() - position);
        }
    }
}

} // namespace nimbra::imaging
