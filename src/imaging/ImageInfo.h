#pragma once

#include "ImageKinds.h"

#include <cstdint>
#include <string>

namespace nimbra::imaging {

// What a header-only probe learns about an image file. Multi-page files describe the page that
// was asked for (the first unless told otherwise), animated files their first frame.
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
    uint32_t pageCount = 1; // pages of a TIFF file, of a JBIG2 file as its header states them
                            // (0: not stated), frames of a GIF or WebP animation
    // The pages a document gets from the file: every page of a TIFF (reduced-resolution copies
    // left out) or JBIG2 file, as found in the file; one for every other file (an animation
    // gives its first frame).
    uint32_t documentPages = 1;
};

// Reads just enough of the file at `path` (UTF-8) to describe it and its page `page` (0 for the
// first); never decodes the pixels. The format is recognised by content, not by the extension.
// Throws PtlException naming the file (and the page, past the first) and the reason:
// CannotOpenImage when it cannot be opened or is not a regular file, UnsupportedImage when it is
// no image of a supported format, CorruptImage when the header is damaged or the page missing.
ImageInfo ProbeImageFile(const std::string& path, uint32_t page = 0);

} // namespace nimbra::imaging
