#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

// A WebP file for tests, made from a pattern PNG by libwebp's own tools (cwebp, img2webp,
// webpmux). The defaults give a small lossy RGB image.
struct WebpSpec {
    uint32_t width = 23;
    uint32_t height = 17;
    bool lossless = false;
    bool alpha = false;
    int exifOrientation = 0;              // an EXIF chunk with this orientation when 1 to 8
    std::vector<uint8_t> iccProfile = {}; // an ICCP chunk when not empty
    int frames = 1;                       // above 1: a lossless animation of different frames
};

// Writes the file; `scratch` is a folder for the intermediate files. Throws when a tool fails.
void WriteWebp(const std::string& path, const WebpSpec& spec, const std::string& scratch);

// What dwebp, libwebp's reference decoder, makes of `webp`: a PNG written to `png`. Throws when
// dwebp fails.
void DecodeWebpWithDwebp(const std::string& webp, const std::string& png);

// The first frame of an animation WriteWebp made, as the PNG it was encoded from.
std::string WebpFrameSource(const std::string& scratch, int frame);

} // namespace nimbra::test
