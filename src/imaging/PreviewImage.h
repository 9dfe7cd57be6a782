#pragma once

#include "ImageInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::imaging {

// A small picture of an image for showing it on screen, as it is stored (the recorded
// orientation is not applied), with what its page needs to know of the image.
struct PreviewImage {
    ImageInfo info;     // the image as the probe describes it: stored size, resolution
    uint32_t width = 0; // of `rgb`
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // 8-bit RGB, rows top first, transparency laid over white

    size_t memoryBytes() const { return rgb.capacity(); }
};

// Decodes the image at `path` (UTF-8) to a picture no wider than about 2 x `maxWidth` and no
// taller than about 2 x `maxHeight` pixels (the caller scales the rest smoothly), at the cost of
// a picture of that size where the format allows: JPEG through libjpeg's DCT scaling, JPEG 2000
// through OpenJPEG's resolution levels; every other format is read row by row and all but every
// n-th row and column dropped as they come, so memory stays near one row of the image and the
// picture. A multi-page file gives its first page. Throws PtlException as the image layer does.
PreviewImage DecodePreview(const std::string& path, uint32_t maxWidth, uint32_t maxHeight);

} // namespace nimbra::imaging
