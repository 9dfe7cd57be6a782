#include "Placement.h"

#include "PtlException.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nimbra::pdf {

namespace {

[[noreturn]] void ThrowBadParameter(const std::string& reason) {
    throw PtlException(PtlException::BadParameter, "bad page setting: " + reason);
}

// Unit square of the stored image onto the unit square of the upright image. The stored image's
// first row is at the top (y = 1) of its unit square, as PDF draws images.
std::array<double, 6> OrientationMatrix(int orientation) {
    switch (orientation) {
    case 2:
        return {-1, 0, 0, 1, 1, 0}; // mirrored left to right
    case 3:
        return {-1, 0, 0, -1, 1, 1}; // upside down
    case 4:
        return {1, 0, 0, -1, 0, 1}; // mirrored top to bottom
    case 5:
        return {0, -1, -1, 0, 1, 1}; // transposed
    case 6:
        return {0, -1, 1, 0, 0, 1}; // to be turned 90 degrees clockwise
    case 7:
        return {0, 1, 1, 0, 0, 0}; // transversed
    case 8:
        return {0, 1, -1, 0, 1, 0}; // to be turned 90 degrees anticlockwise
    default:
        return {1, 0, 0, 1, 0, 0};
    }
}

bool StandsOnItsSide(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

std::string FormatNumber(double value) {
    // Enough digits for a hundredth of a pixel on the largest page; no exponent form.
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

} // namespace

int NormalizedRotation(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

void ValidatePageOptions(const PageOptions& page) {
    const float values[] = {page.pageWidth,    page.pageHeight,    page.marginLeft,
                            page.marginTop,    page.marginRight,   page.marginBottom,
                            page.scalePercent, page.opacityPercent};
    for (float v : values) {
        if (!std::isfinite(v)) {
            ThrowBadParameter("a value is not a finite number");
        }
    }
    if (page.pageWidth <= 0 || page.pageHeight <= 0) {
        ThrowBadParameter("page width and height must be above 0");
    }
    if (page.scalePercent <= 0) {
        ThrowBadParameter("scale must be above 0");
    }
    if (page.opacityPercent < 0 || page.opacityPercent > 100) {
        ThrowBadParameter("opacity must be between 0 and 100");
    }
    if (page.rotation % 90 != 0) {
        ThrowBadParameter("rotation must be a multiple of 90 degrees");
    }
    const double areaWidth = double(page.pageWidth) - page.marginLeft - page.marginRight;
    const double areaHeight = double(page.pageHeight) - page.marginTop - page.marginBottom;
    if (areaWidth <= 0 || areaHeight <= 0) {
        ThrowBadParameter("the margins leave no room for the image");
    }
}

Placement PlaceImage(const PageOptions& page, uint32_t columns, uint32_t rows, int orientation) {
    ValidatePageOptions(page);
    if (columns == 0 || rows == 0) {
        ThrowBadParameter("the image has no pixels");
    }
    const bool sideways = StandsOnItsSide(orientation);
    const double uprightWidth = sideways ? rows : columns;
    const double uprightHeight = sideways ? columns : rows;

    const double areaLeft = page.marginLeft;
    const double areaBottom = page.marginBottom;
    const double areaWidth = double(page.pageWidth) - page.marginLeft - page.marginRight;
    const double areaHeight = double(page.pageHeight) - page.marginTop - page.marginBottom;

    const double fit = std::min(areaWidth / uprightWidth, areaHeight / uprightHeight);
    const double scale = double(page.scalePercent) / 100.0;

    Placement placement;
    placement.width = uprightWidth * fit * scale;
    placement.height = uprightHeight * fit * scale;
    placement.x = areaLeft + (areaWidth - placement.width) / 2;
    placement.y = areaBottom + (areaHeight - placement.height) / 2;
    placement.orientationMatrix = OrientationMatrix(orientation);
    return placement;
}

StoredSpan StoredSpanOnPage(const PageOptions& page, uint32_t columns, uint32_t rows,
                            int orientation) {
    const Placement placement = PlaceImage(page, columns, rows, orientation);
    if (StandsOnItsSide(orientation)) {
        return {placement.height, placement.width};
    }
    return {placement.width, placement.height};
}

std::string PageContent(const PageOptions& page, const Placement& placement,
                        const std::string& imageName, const std::string& graphicsStateName) {
    std::string content = "q\n";
    content +=
        "0 0 " + FormatNumber(page.pageWidth) + " " + FormatNumber(page.pageHeight) + " re W n\n";
    if (!graphicsStateName.empty()) {
        content += "/" + graphicsStateName + " gs\n";
    }
    content += FormatNumber(placement.width) + " 0 0 " + FormatNumber(placement.height) + " " +
               FormatNumber(placement.x) + " " + FormatNumber(placement.y) + " cm\n";
    const auto& m = placement.orientationMatrix;
    if (m != std::array<double, 6>{1, 0, 0, 1, 0, 0}) {
        for (double v : m) {
            content += FormatNumber(v) + " ";
        }
        content += "cm\n";
    }
    content += "/" + imageName + " Do\nQ\n";
    return content;
}

} // namespace nimbra::pdf
