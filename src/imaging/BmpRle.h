#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::imaging {

// The RLE8 or RLE4 (`fourBit`) pixel data of a BMP file, decoded one row at a time, in any order:
// memory stays near the size of the data and one row, whatever size the header claims.
//
// Pixels that the data never sets (skipped by a delta, left by an early end of line or end of
// bitmap, or after data that ends without an end-of-bitmap code) are index 0. Runs that reach
// past the end of a row are cut at the row's end; nothing wraps into the next row.
class BmpRleRows {
public:
    // Walks the whole data once to find where each stored row starts. Throws CorruptImage,
    // naming `path`, when a code is cut off by the end of the data.
    BmpRleRows(std::vector<uint8_t> data, uint32_t width, uint32_t height, bool fourBit,
               const std::string& path);

    // Stored row `row` (rows in stored order: the first stored row first, whichever way up the
    // image is), one index byte per pixel, `width` bytes into `indices`.
    void decodeRow(uint32_t row, uint8_t* indices) const;

private:
    // Where the codes of a stored row begin, and the column the first of them writes to.
    struct RowStart {
        uint32_t row;
        uint64_t column;
        size_t position;
    };

    std::vector<uint8_t> data_;
    uint32_t width_;
    uint32_t height_;
    bool fourBit_;
    std::vector<RowStart> rows_; // ascending by row; rows without codes are not listed
};

} // namespace nimbra::imaging
