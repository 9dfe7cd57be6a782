/*
 * Gives the image data's length from memory or its file ranges, without reading the file.
 */
#include "EncodedImage.h"

namespace nimbra::imaging {

uint64_t EncodedImage::dataSize() const {
    if (!bytes.empty()) {
        return bytes.size();
    }
    uint64_t total = 0;
    for (const auto& range : fileRanges) {
        total += range.second;
    }
    return total;
}

} // namespace nimbra::imaging
