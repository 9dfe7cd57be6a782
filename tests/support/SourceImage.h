#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

// The pixels a fixture writer put into an image file: one value per sample, unpacked, so that
// tests can build what a reader must hand out.
struct SourceImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 0; // samples per pixel (palette images: 1, the index)
    int bitDepth = 8;
    std::vector<uint16_t> samples;     // row after row, channel-interleaved
    std::vector<uint8_t> palette;      // palette images: RGB triples
    std::vector<uint8_t> paletteAlpha; // palette images with transparency: alpha per entry

    uint16_t sample(uint32_t x, uint32_t y, int channel) const {
        return samples[(size_t{y} * width + x) * static_cast<size_t>(channels) +
                       static_cast<size_t>(channel)];
    }

    // Row `y` with `count` channels from `first` on, packed as PDF lays samples out: `bits` per
    // sample, most significant bit first, 16-bit samples big-endian, padded to a whole byte.
    std::vector<uint8_t> packedRow(uint32_t y, int first, int count, int bits) const;
};

// Packs samples (one value each) into PDF's layout with `bits` per sample.
std::vector<uint8_t> PackSamples(const std::vector<uint16_t>& values, int bits);

// A test pattern: a value of `bits` bits that differs between neighbouring pixels and channels.
uint16_t PatternSample(uint32_t x, uint32_t y, int channel, int bits);

// A smooth test pattern, like a photograph's: gentle waves that differ per channel, which lossy
// coding and downscaling keep nearly unchanged.
uint16_t PhotoSample(uint32_t x, uint32_t y, int channel, int bits);

// A small ICC profile with a valid header (no tags) for `components` 1, 3 or 4, enough for readers
// that check the header.
std::vector<uint8_t> MinimalIccProfile(int components);

} // namespace nimbra::test
