#pragma once

#include "PagePresets.h"

#include <string>

namespace nimbra::pdf {

// Where and how large each image is drawn. Lengths in points (1/72 inch).
struct PageOptions {
    float pageWidth = 595.0f;
    float pageHeight = 842.0f;
    float marginLeft = 0.0f;
    float marginTop = 0.0f;
    float marginRight = 0.0f;
    float marginBottom = 0.0f;
    float scalePercent = 100.0f;   // 100: as large as fits inside the margins
    float opacityPercent = 100.0f; // 100: opaque
    int rotation = 0;              // /Rotate of every page: 0, 90, 180 or 270
    // Each page takes its image's size at the image's resolution (72 dpi where the file states
    // none), the margins added around it; pageWidth and pageHeight are then not used.
    bool sizeFromImage = false;
    PageOrientation orientation = PageOrientation::AsSet;
};

// Passwords as UTF-8. With neither in use the document is not encrypted.
struct SecurityOptions {
    bool encryptUser = false;
    std::string userPassword;
    bool encryptOwner = false;
    std::string ownerPassword;
};

// How images are stored. Original embeds every image without loss; Smaller stores continuous-tone
// images above `maxDpi` at their placed size downscaled, and continuous-tone images as JPEG of
// `jpegQuality`, wherever that makes them smaller (see ReducedImage.h).
enum class ImageQuality { Original, Smaller };

struct ImageQualityOptions {
    ImageQuality quality = ImageQuality::Original;
    int maxDpi = 150;     // Smaller: the target resolution, 150, 200 or 300 in the dialog
    int jpegQuality = 80; // Smaller: libjpeg's quality scale, 1 to 100
};

struct DocumentOptions {
    PageOptions page;
    SecurityOptions security;
    bool linearize = false; // fast web view
    // Only the first page of a multi-page file (TIFF, JBIG2); otherwise every page, in order.
    bool firstPageOnly = false;
    ImageQualityOptions images;
};

} // namespace nimbra::pdf
