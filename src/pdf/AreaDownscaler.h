#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace nimbra::pdf {

// Makes an image smaller by exact area averaging: each output pixel is the mean of the input
// area it covers, an input pixel on the edge of that area counted by the part of it inside.
// The ratio need not be whole, and may differ between the two directions.
//
// Rows go in top first, one at a time, as samples of `channels` interleaved floats; an output row
// is handed to `emit` as soon as the last input row it covers has come in, so memory stays at two
// output rows whatever the input's size. The samples are averaged as they are given: the caller
// chooses the scale (stored values or linear light). Never enlarges: the output is at most as
// large as the input in each direction, and at least one pixel.
class AreaDownscaler {
public:
    using Emit = std::function<void(const float* row)>;

    // Throws std::invalid_argument when an output side is 0 or larger than its input side.
    AreaDownscaler(uint32_t inWidth, uint32_t inHeight, uint32_t outWidth, uint32_t outHeight,
                   int channels, Emit emit);

    // `row`: inWidth * channels samples. Rows beyond inHeight are ignored.
    void addRow(const float* row);

    uint32_t outWidth() const { return outWidth_; }
    uint32_t outHeight() const { return outHeight_; }

private:
    // Where an input column or row lands: all of it in `first`, or `firstWeight` of it there and
    // the rest in the next one. Weights are fractions of the output pixel's span.
    struct Share {
        uint32_t first = 0;
        float firstWeight = 0;
        float secondWeight = 0;
    };
    static Share ShareOf(uint32_t index, uint32_t inCount, uint32_t outCount);

    void sumColumns(const float* row);
    void emitRow();

    uint32_t inWidth_;
    uint32_t inHeight_;
    uint32_t outWidth_;
    uint32_t outHeight_;
    int channels_;
    Emit emit_;
    std::vector<Share> columns_;
    std::vector<float> columnSums_; // the current input row over the output columns
    std::vector<float> pending_;    // the output row being gathered
    uint32_t inRow_ = 0;
    uint32_t outRow_ = 0;
};

} // namespace nimbra::pdf
