#pragma once

// Reading the picture size an HEVC sequence parameter set (SPS) codes, without a decoder. The
// HEVC decoder allocates its pictures for the size the SPS states, whatever the container says
// of the image, so that size is read and checked before any decoder sees the stream.

#include <cstdint>
#include <optional>
#include <span>

namespace nimbra::imaging::hevc {

// nal_unit_type of a sequence parameter set.
inline constexpr int kSpsNalType = 33;

struct CodedPictureSize {
    uint32_t width = 0;  // pic_width_in_luma_samples
    uint32_t height = 0; // pic_height_in_luma_samples
};

// The nal_unit_type of a NAL unit (its two-byte header included), or -1 when it is shorter than
// its header.
int NalUnitType(std::span<const uint8_t> nal);

// The coded picture size of an SPS NAL unit (its two-byte header included, emulation prevention
// bytes still in place). Nothing when the unit is not an SPS or ends before the size, or when a
// field on the way is not a valid Exp-Golomb code: a decoder cannot use such an SPS either.
std::optional<CodedPictureSize> SpsPictureSize(std::span<const uint8_t> nal);

} // namespace nimbra::imaging::hevc
