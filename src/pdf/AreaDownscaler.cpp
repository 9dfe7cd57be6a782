/*
 * Shrinks an image by spreading each input row first over the output columns, then over the output
 * rows. Column shares are computed once up front, row shares as rows arrive. A row that straddles
 * two output rows completes the first, which is emitted, and its remainder starts the next.
 */
#include "AreaDownscaler.h"

#include <algorithm>
#include <stdexcept>

namespace nimbra::pdf {

// As outCount is at most inCount, an input pixel is no wider than an output pixel and touches two
// at most. Going from 5 to 2, pixel 2 spans [4, 6) across the boundary at 5, so it gives 1/5 to
// each output; pixels 0 and 1 give 2/5 each, and output 0 sums to 1.
AreaDownscaler::Share AreaDownscaler::ShareOf(uint32_t index, uint32_t inCount, uint32_t outCount) {
    // In units of 1 / (inCount * outCount) of the image's side, input pixel `index` spans
    // [index * outCount, (index + 1) * outCount) and output pixel j spans
    // [j * inCount, (j + 1) * inCount): whole numbers, so no pixel is lost to rounding.
    const uint64_t start = uint64_t{index} * outCount;
    const uint64_t end = start + outCount;
    const auto first = static_cast<uint32_t>(start / inCount);
    const uint64_t boundary = uint64_t{first + 1} * inCount;
    Share share;
    share.first = first;
    if (end <= boundary) {
        share.firstWeight = static_cast<float>(double(outCount) / inCount);
    } else {
        share.firstWeight = static_cast<float>(double(boundary - start) / inCount);
        share.secondWeight = static_cast<float>(double(end - boundary) / inCount);
    }
    return share;
}

AreaDownscaler::AreaDownscaler(uint32_t inWidth, uint32_t inHeight, uint32_t outWidth,
                               uint32_t outHeight, int channels, Emit emit)
    : inWidth_(inWidth), inHeight_(inHeight), outWidth_(outWidth), outHeight_(outHeight),
      channels_(channels), emit_(std::move(emit)) {
    // These limits also keep the divisors in ShareOf above zero.
    if (outWidth == 0 || outHeight == 0 || outWidth > inWidth || outHeight > inHeight ||
        channels < 1) {
        throw std::invalid_argument("AreaDownscaler: output must be 1 pixel to the input's size");
    }
    columns_.reserve(inWidth);
    for (uint32_t x = 0; x < inWidth; ++x) {
        columns_.push_back(ShareOf(x, inWidth, outWidth));
    }
    columnSums_.resize(size_t{outWidth} * channels);
    pending_.assign(size_t{outWidth} * channels, 0.0f);
}

void AreaDownscaler::sumColumns(const float* row) {
    std::fill(columnSums_.begin(), columnSums_.end(), 0.0f);
    const size_t c = static_cast<size_t>(channels_);
    for (uint32_t x = 0; x < inWidth_; ++x) {
        const Share& share = columns_[x];
        const float* in = row + x * c;
        float* out = columnSums_.data() + share.first * c;
        for (size_t k = 0; k < c; ++k) {
            out[k] += in[k] * share.firstWeight;
        }
        // The last input column ends exactly on the last boundary and has no second weight, so
        // this never writes past the row.
        if (share.secondWeight > 0) {
            for (size_t k = 0; k < c; ++k) {
                out[c + k] += in[k] * share.secondWeight;
            }
        }
    }
}

void AreaDownscaler::emitRow() {
    // The receiver gets a pointer to the buffer that is cleared next, so it must use or copy the
    // samples before it returns.
    emit_(pending_.data());
    std::fill(pending_.begin(), pending_.end(), 0.0f);
    ++outRow_;
}

void AreaDownscaler::addRow(const float* row) {
    if (inRow_ >= inHeight_) {
        return;
    }
    sumColumns(row);
    const Share share = ShareOf(inRow_, inHeight_, outHeight_);
    for (size_t i = 0; i < pending_.size(); ++i) {
        pending_[i] += columnSums_[i] * share.firstWeight;
    }
    ++inRow_;
    // Compares by cross-multiplying, free of rounding: from 5 rows to 2, the fifth row gives 5 * 2
    // >= 2 * 5 and completes the last output row.
    const bool endsOutputRow = uint64_t{inRow_} * outHeight_ >= uint64_t{outRow_ + 1} * inHeight_;
    if (share.secondWeight > 0 || endsOutputRow) {
        emitRow();
    }
    if (share.secondWeight > 0) {
        for (size_t i = 0; i < pending_.size(); ++i) {
            pending_[i] = columnSums_[i] * share.secondWeight;
        }
        if (uint64_t{inRow_} * outHeight_ >= uint64_t{outRow_ + 1} * inHeight_) {
            emitRow();
        }
    }
}

} // namespace nimbra::pdf
