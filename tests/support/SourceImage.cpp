/*
 * Computes repeatable test samples, packs them into bytes and builds a small ICC profile. Fixture
 * writers fill a SourceImage from the two pattern functions, and packedRow then selects channels
 * of a row and passes them to PackSamples. Nothing here keeps state, so equal arguments give equal
 * results.
 */
#include "SourceImage.h"

#include <algorithm>
#include <cmath>

namespace nimbra::test {

// Writes bit by bit without gaps between samples: 1, 2, 3 at 2 bits give 01 10 11 and two zero
// bits of padding, 0x6c. Bits of a value above `bits` are dropped.
std::vector<uint8_t> PackSamples(const std::vector<uint16_t>& values, int bits) {
    std::vector<uint8_t> packed((values.size() * static_cast<size_t>(bits) + 7) / 8, 0);
    size_t bit = 0;
    for (uint16_t value : values) {
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            if ((value >> b) & 1u) {
                packed[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8));
            }
        }
    }
    return packed;
}

// For RGBA, first 0 and count 3 give the colour, first 3 and count 1 the alpha. Values are not
// rescaled, so `bits` should be the image's own depth.
std::vector<uint8_t> SourceImage::packedRow(uint32_t y, int first, int count, int bits) const {
    std::vector<uint16_t> values;
    values.reserve(size_t{width} * static_cast<size_t>(count));
    for (uint32_t x = 0; x < width; ++x) {
        for (int c = first; c < first + count; ++c) {
            values.push_back(sample(x, y, c));
        }
    }
    return PackSamples(values, bits);
}

uint16_t PatternSample(uint32_t x, uint32_t y, int channel, int bits) {
    const uint32_t value = x * 37u + y * 101u + static_cast<uint32_t>(channel) * 59u + x * y;
    if (bits == 16) {
        // Makes the two bytes differ so that a swap shows: x = 1, y = 0, channel 0 gives 37 * 257
        // + 3 = 0x2528.
        return static_cast<uint16_t>(value * 257u + x * 3u);
    }
    return static_cast<uint16_t>(value & ((1u << bits) - 1));
}

uint16_t PhotoSample(uint32_t x, uint32_t y, int channel, int bits) {
    const double c = channel;
    const double wave = 0.5 + 0.22 * std::sin(x * (0.013 + 0.004 * c) + c) +
                        0.2 * std::cos(y * (0.017 - 0.003 * c) + 0.7 * c) +
                        0.05 * std::sin((x + y) * 0.05);
    const double top = double((1u << bits) - 1);
    // The waves stay between 0.03 and 0.97, so 8-bit samples run from 8 to 247 and never saturate.
    // Adding 0.5 rounds to nearest.
    return static_cast<uint16_t>(std::clamp(wave, 0.0, 1.0) * top + 0.5);
}

std::vector<uint8_t> MinimalIccProfile(int components) {
    // 256 bytes: a header, no tags, and filler that does not compress away (libpng refuses an
    // iCCP chunk that is shorter than its keyword field).
    std::vector<uint8_t> profile(256, 0);
    // The size is a big-endian 32-bit number, so a 1 in the third byte means 256.
    profile[2] = 1; // size 256
    // Starts behind the 128-byte header and the four-byte tag count, which must stay zero.
    for (size_t i = 132; i < profile.size(); ++i) {
        profile[i] = static_cast<uint8_t>(i * 7919 % 251);
    }
    const char* space = components == 1 ? "GRAY" : components == 4 ? "CMYK" : "RGB ";
    std::copy_n("mntr", 4, profile.begin() + 12);
    std::copy_n(space, 4, profile.begin() + 16);
    std::copy_n("XYZ ", 4, profile.begin() + 20);
    std::copy_n("acsp", 4, profile.begin() + 36);
    profile[8] = 2; // version 2.1
    profile[9] = 0x10;
    // The D50 illuminant of the connection space, which libpng insists on.
    const uint8_t d50[12] = {0, 0, 0xf6, 0xd6, 0, 1, 0, 0, 0, 0, 0xd3, 0x2d};
    // Three big-endian numbers with 16 fraction bits, about 0.9642, 1 and 0.8249.
    std::copy_n(d50, 12, profile.begin() + 68);
    return profile;
}

} // namespace nimbra::test
