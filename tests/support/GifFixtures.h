#pragma once

#include "SourceImage.h"

#include <cstdint>
#include <string>

namespace nimbra::test {

// A GIF for giflib to write. The first frame covers (left, top, frameWidth, frameHeight) of the
// screen; 0 for the frame size means the whole screen.
struct GifSpec {
    uint32_t width = 10;
    uint32_t height = 6;
    int colorBits = 3; // colour table of 2^colorBits entries
    bool interlaced = false;
    int transparentIndex = -1; // a graphic control block marking this index transparent
    int frames = 1;
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
};

// Writes a GIF with giflib's encoder and returns its first frame: indices (one channel) and the
// colour table. Throws on failure.
SourceImage WriteGif(const std::string& path, const GifSpec& spec);

} // namespace nimbra::test
