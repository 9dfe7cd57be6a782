#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nimbra::test {

// Damaged variants of well-formed fixture files, as writers in the wild produce them.

// `jpeg` with `stray` bytes put in front of its first marker `code` (after the start of image).
std::vector<uint8_t> WithStrayBytesBeforeJpegMarker(const std::vector<uint8_t>& jpeg, uint8_t code,
                                                    const std::vector<uint8_t>& stray);

// `gif` (with a global colour table and none in its frames) with its colour table taken out.
std::vector<uint8_t> WithoutGifColourTable(const std::vector<uint8_t>& gif);

// An 8-bit `bmp` (Windows info header, 256 palette entries of 4 bytes) holding only its first
// `entriesKept` palette entries: the pixel data follows them and the header still states 256.
std::vector<uint8_t> WithBmpPaletteCut(const std::vector<uint8_t>& bmp, size_t entriesKept);

// Where the palette of such a BMP starts.
size_t BmpPaletteStart(const std::vector<uint8_t>& bmp);

} // namespace nimbra::test
