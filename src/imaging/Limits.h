#pragma once

#include <cstdint>

namespace nimbra::imaging {

// Formats whose reference decoder only hands out the whole image (JPEG 2000, JBIG2, GIF
// frames, tiled TIFF) would otherwise let a small file claim gigabytes; above this many bytes
// of decoded samples such an image is refused with ImageTooLarge.
inline constexpr uint64_t kMaxWholeImageBytes = uint64_t{1} << 30;

// No dimension beyond this is accepted from any header: PDF readers refuse larger images.
inline constexpr uint32_t kMaxDimension = 1u << 20;

} // namespace nimbra::imaging
