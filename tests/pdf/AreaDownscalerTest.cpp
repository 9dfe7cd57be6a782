/*
 * Feeds AreaDownscaler a patterned image row by row, collects the rows it emits through its
 * callback, and compares each output sample with a mean computed separately by IntegratedMean. The
 * ratios include whole, fractional and unchanged sizes, with interleaved channels. A last test
 * covers sizes that the constructor refuses.
 */
#include "AreaDownscaler.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace nimbra::pdf {
namespace {

// The mean of the input area output pixel (ox, oy) covers, by integrating the input over it
// in small steps: independent of how the downscaler splits pixels.
double IntegratedMean(const std::vector<float>& in, uint32_t inW, uint32_t inH, int channels,
                      int channel, uint32_t outW, uint32_t outH, uint32_t ox, uint32_t oy) {
    // The output pixel's edges in input coordinates. From 10 to 3 pixels wide, ox = 1 covers 3.333
    // to 6.667.
    const double x0 = double(ox) * inW / outW;
    const double x1 = double(ox + 1) * inW / outW;
    const double y0 = double(oy) * inH / outH;
    const double y1 = double(oy + 1) * inH / outH;
    double sum = 0;
    double area = 0;
    // The cast rounds down to the first row that the area touches, and the inH bound keeps a
    // rounding error in y1 from reading past the image.
    for (uint32_t y = uint32_t(y0); y < inH && y < y1; ++y) {
        const double h = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
        for (uint32_t x = uint32_t(x0); x < inW && x < x1; ++x) {
            // The part of this input pixel inside the area. For 3.333 to 6.667, pixels 3 and 6
            // weigh 0.667 each, 4 and 5 weigh 1, in all 3.333.
            const double w = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
            sum += in[(size_t{y} * inW + x) * channels + channel] * w * h;
            area += w * h;
        }
    }
    return sum / area;
}

struct ScaleCase {
    uint32_t inWidth;
    uint32_t inHeight;
    uint32_t outWidth;
    uint32_t outHeight;
    int channels;
};

class AreaDownscalerTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(AreaDownscalerTest, EachOutputPixelIsTheMeanOfTheAreaItCovers) {
    const ScaleCase c = GetParam();
    std::vector<float> input(size_t{c.inWidth} * c.inHeight * c.channels);
    for (size_t i = 0; i < input.size(); ++i) {
        // Whole values from 0 to 255 without a smooth gradient, so a wrong weight or a mixed-up
        // channel shows: the first three are 0, 239 and 222.
        input[i] = float((i * 7919 + i / 13 * 31) % 256);
    }
    std::vector<float> output;
    uint32_t rows = 0;
    AreaDownscaler scaler(c.inWidth, c.inHeight, c.outWidth, c.outHeight, c.channels,
                          [&](const float* row) {
                              // The row is copied during the callback, so the test does not depend
                              // on how long the pointer stays valid.
                              output.insert(output.end(), row, row + c.outWidth * c.channels);
                              ++rows;
                          });
    for (uint32_t y = 0; y < c.inHeight; ++y) {
        scaler.addRow(input.data() + size_t{y} * c.inWidth * c.channels);
    }
    // Checked before the comparison, which would index past the end of output if rows were
    // lacking.
    ASSERT_EQ(rows, c.outHeight);
    for (uint32_t y = 0; y < c.outHeight; ++y) {
        for (uint32_t x = 0; x < c.outWidth; ++x) {
            for (int k = 0; k < c.channels; ++k) {
                const double expected = IntegratedMean(input, c.inWidth, c.inHeight, c.channels, k,
                                                       c.outWidth, c.outHeight, x, y);
                // The slack is for float rounding, on samples that reach 255.
                EXPECT_NEAR(output[(size_t{y} * c.outWidth + x) * c.channels + k], expected, 1e-2)
                    << x << "," << y << " channel " << k;
            }
        }
    }
}

// In order: exactly two to one, fractional both ways, barely narrower so that nearly every output
// pixel straddles two inputs, unchanged size, and everything averaged into one pixel.
INSTANTIATE_TEST_SUITE_P(
    Ratios, AreaDownscalerTest,
    testing::Values(
        ScaleCase{.inWidth = 8, .inHeight = 6, .outWidth = 4, .outHeight = 3, .channels = 1},
        ScaleCase{.inWidth = 10, .inHeight = 7, .outWidth = 3, .outHeight = 2, .channels = 3},
        ScaleCase{.inWidth = 37, .inHeight = 23, .outWidth = 36, .outHeight = 11, .channels = 4},
        ScaleCase{.inWidth = 5, .inHeight = 9, .outWidth = 5, .outHeight = 9, .channels = 1},
        ScaleCase{.inWidth = 101, .inHeight = 3, .outWidth = 1, .outHeight = 1, .channels = 3}));

TEST(AreaDownscalerLimitsTest, NeverEnlargesNorMakesAnEmptyImage) {
    const auto emit = [](const float*) {};
    // One pixel too wide is enough to be refused, although the height is unchanged.
    EXPECT_THROW(AreaDownscaler(10, 10, 11, 10, 1, emit), std::invalid_argument);
    EXPECT_THROW(AreaDownscaler(10, 10, 10, 0, 1, emit), std::invalid_argument);
}

} // namespace
} // namespace nimbra::pdf
