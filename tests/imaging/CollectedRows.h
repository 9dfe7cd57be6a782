/*
 * Drains a pixel reader into memory, row by row from the top, so that a test can look at the whole
 * image after the reader has moved on.
 */
#pragma once

#include "PixelReader.h"

#include <cstdint>
#include <vector>

namespace nimbra::test {

// Every row a reader hands out, colour and alpha apart.
struct CollectedRows {
    std::vector<std::vector<uint8_t>> color;
    std::vector<std::vector<uint8_t>> alpha;
};

inline CollectedRows CollectRows(imaging::PixelReader& reader) {
    CollectedRows rows;
    const imaging::PixelLayout& layout = reader.layout();
    for (uint32_t y = 0; y < layout.height; ++y) {
        std::vector<uint8_t> color(layout.colorRowBytes());
        std::vector<uint8_t> alpha(layout.alphaRowBytes());
        // When the layout needs no alpha bytes the reader gets a null pointer, but the empty row
        // is still stored, so color and alpha both end up layout.height long.
        reader.readRow(color.data(), alpha.empty() ? nullptr : alpha.data());
        rows.color.push_back(std::move(color));
        rows.alpha.push_back(std::move(alpha));
    }
    return rows;
}

} // namespace nimbra::test
