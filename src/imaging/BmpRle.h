#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nimbra::imaging {

// Decodes the RLE8 or RLE4 (`fourBit`) pixel data of a BMP file into one byte per pixel, rows
// in stored order (the first stored row first, whichever way up the image is).
//
// Pixels that the data never sets (skipped by a delta, left by an early end of line or end of
// bitmap, or after data that ends without an end-of-bitmap code) are index 0. Runs that reach
// past the end of a row are cut at the row's end; nothing wraps into the next row. Throws
// CorruptImage, naming `path`, when a code is cut off by the end of the data.
std::vector<uint8_t> DecodeBmpRle(std::span<const uint8_t> data, uint32_t width, uint32_t height,
                                  bool fourBit, const std::string& path);

} // namespace nimbra::imaging
