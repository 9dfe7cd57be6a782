#pragma once

#include <cstdint>

namespace nimbra::imaging {

// Formats whose reference decoder only hands out the whole image (JPEG 2000, JBIG2, GIF
// frames, tiled TIFF) would otherwise let a small file claim gigabytes; above this many bytes
// of decoded samples such an image is refused with ImageTooLarge.
inline constexpr uint64_t kMaxWholeImageBytes = uint64_t{1} << 30;

// A small file may not make a decoder allocate what its data could never fill. Up to this many
// bytes a decoder's buffers are allocated whatever the file holds; beyond it only when the data
// that codes the image holds at least one byte per kBufferBytesPerDataByte of them. Real images
// stay far below that ratio (a dense text scan codes to a hundred times more).
inline constexpr uint64_t kBufferBytesAllocatedAnyway = uint64_t{32} << 20;
inline constexpr uint64_t kBufferBytesPerDataByte = 1024;

// No dimension beyond this is accepted from any header: PDF readers refuse larger images.
inline constexpr uint32_t kMaxDimension = 1u << 20;

} // namespace nimbra::imaging
