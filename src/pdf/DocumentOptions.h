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

struct DocumentOptions {
    PageOptions page;
    SecurityOptions security;
    bool linearize = false; // fast web view
    // Only the first page of a multi-page file (TIFF, JBIG2); otherwise every page, in order.
    bool firstPageOnly = false;
};

} // namespace nimbra::pdf
