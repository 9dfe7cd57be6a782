#pragma once

#include "SourceImage.h"

#include <cstdint>
#include <string>

namespace nimbra::test {

// A JPEG 2000 image for OpenJPEG to write losslessly (reversible wavelet).
struct Jp2Spec {
    uint32_t width = 12;
    uint32_t height = 10;
    int components = 3;      // 1 grey, 2 grey + alpha, 3 RGB, 4 RGB + alpha
    int precision = 8;       // bits per sample, 1 to 16
    bool codestream = false; // a bare J2K codestream instead of a JP2 file
    uint32_t tileSize = 0;   // square tiles of this many pixels; 0: the image is one tile
    bool photo = false;      // PhotoSample's smooth pattern instead of PatternSample's
};

// Writes the image and returns its samples. Throws on failure.
SourceImage WriteJp2(const std::string& path, const Jp2Spec& spec);

} // namespace nimbra::test
