#pragma once

#include "ImageKinds.h"

#include <cstdint>
#include <string>

namespace nimbra::imaging {

// What a header-only probe learns about an image file. Multi-page and animated files describe
// their first page or frame.
struct ImageInfo {
    GraphicType type = GraphicType::NotProbed;
    uint32_t rows = 0;
    uint32_t columns = 0;
    float xDpi = 72.0f; // 72 when the file states none, or nonsense
    float yDpi = 72.0f;
    int bitsPerComponent = 0;
    int bitsPerPixel = 0;
    Compression compression = Compression::None;
    ColorSpace colorSpace = ColorSpace::Rgb;
    CcittScheme ccittScheme = CcittScheme::Other;
    int orientation = 1; // EXIF / TIFF orientation, 1 (upright) to 8
    bool hasAlpha = false;
    bool hasIccProfile = false;
    uint32_t pageCount = 1; // pages of a TIFF or JBIG2 file, frames of a GIF
};

// Reads just enough of the file at `path` (UTF-8) to describe it; never decodes the pixels.
// The format is recognised by content, not by the extension. Throws PtlException naming the
// file and the reason: CannotOpenImage when it cannot be opened or is not a regular file,
// UnsupportedImage when it is no image of the seven formats, CorruptImage when the header is
// damaged.
ImageInfo ProbeImageFile(const std::string& path);

} // namespace nimbra::imaging
