#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nimbra::pdf {

// Applies the PNG row filters that a PDF Flate stream undoes with /Predictor 15, choosing for
// each row the filter whose output has the smallest sum of absolute values (the heuristic
// libpng uses). Filtered rows compress far better for photographs and scans in grey or colour.
class PngRowFilter {
public:
    // `bytesPerPixel`: bytes of one whole pixel, at least 1; `rowBytes`: bytes of one row.
    PngRowFilter(size_t bytesPerPixel, size_t rowBytes);

    // Filters `row` (rowBytes bytes) against the previous row; the result, led by the byte that
    // names the filter, is valid until the next call.
    const std::vector<uint8_t>& filter(const uint8_t* row);

private:
    size_t bpp_;
    size_t rowBytes_;
    std::vector<uint8_t> previous_;
    std::vector<uint8_t> candidate_;
    std::vector<uint8_t> best_;
};

} // namespace nimbra::pdf
