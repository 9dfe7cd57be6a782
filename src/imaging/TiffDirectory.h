#pragma once

#include "TiffHandle.h"

#include <cstdint>
#include <vector>

namespace nimbra::imaging {

// The tags of the current TIFF directory that the probe and the readers look at, with libtiff's
// defaults where a tag is absent.
struct TiffDirectory {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t sampleFormat = 1;
    uint16_t compression = 1;
    uint16_t photometric = 0;
    bool photometricGiven = false;
    uint16_t planarConfig = 1;
    uint16_t fillOrder = 1;
    uint16_t inkSet = 1;
    uint16_t orientation = 1; // 1 to 8; anything else reads as 1
    uint32_t group3Options = 0;
    bool tiled = false;

    uint16_t extraSamples = 0;
    // The first extra sample is alpha: associated (premultiplied) or unassociated.
    bool hasAlpha = false;
    bool associatedAlpha = false;

    // Resolution in dots per inch, 72 when absent, unitless or nonsense.
    float xDpi = 72.0f;
    float yDpi = 72.0f;

    std::vector<uint8_t> iccProfile;
};

// Reads the current directory's tags. Throws CorruptImage when the image size is missing,
// zero or beyond kMaxDimension.
TiffDirectory ReadTiffDirectory(const TiffHandle& handle);

// The directories that are pages of the document, in file order: every directory but the
// reduced-resolution copies (thumbnails, previews) that follow a full one. Following the links
// stops at a loop; a directory that cannot be read counts as a page (reading it reports the
// damage), and so does every one after it. The first directory is always a page. Leaves the
// handle on an unspecified directory.
std::vector<uint32_t> TiffPageDirectories(const TiffHandle& handle);

// Makes page `page` (0 for the first) the handle's current directory. Throws CorruptImage when
// the file has no such page or its directory cannot be read.
void SelectTiffPage(const TiffHandle& handle, uint32_t page);

} // namespace nimbra::imaging
