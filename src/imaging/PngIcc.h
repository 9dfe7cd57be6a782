#pragma once

// The parts of a PNG's colour description shared by the pass-through and the pixel reader.

#include <cstdint>
#include <vector>

namespace nimbra::imaging::png {

// An ICC profile from its zlib-compressed form, or nothing when it is damaged, oversized or
// not for `components` colour components (1 grey, 3 RGB).
std::vector<uint8_t> InflateIccProfile(const std::vector<uint8_t>& compressed, int components);

// The palette padded with black to 2^bitDepth entries, so that every index the image data can
// hold names an entry (decoders show missing entries black).
std::vector<uint8_t> FullPngPalette(const std::vector<uint8_t>& palette, int bitDepth);

} // namespace nimbra::imaging::png
