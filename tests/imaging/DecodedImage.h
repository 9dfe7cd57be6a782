#pragma once

#include "PixelReader.h"
#include "SourceImage.h"

#include <cstdint>
#include <vector>

namespace nimbra::test {

// Every row a pixel reader hands out, as it handed them out.
struct DecodedImage {
    imaging::PixelLayout layout;
    std::vector<std::vector<uint8_t>> colorRows;
    std::vector<std::vector<uint8_t>> alphaRows; // empty rows when the layout has no alpha

    // Component `c` of pixel (x, y) as stored (a palette index for Indexed).
    uint32_t sample(uint32_t x, uint32_t y, int c) const;
    // The alpha of pixel (x, y), or the maximum when there is no alpha.
    uint32_t alpha(uint32_t x, uint32_t y) const;
};

// Reads all rows of `reader`.
DecodedImage ReadAllRows(imaging::PixelReader& reader);

// The pixels as a viewer shows them, 8-bit R, G, B and, when the layout has alpha, A: palettes
// looked up, grey repeated, 16 bits cut to their high byte. Only for Gray, Rgb and Indexed.
SourceImage ToDisplayed8(const DecodedImage& image);

} // namespace nimbra::test
