#pragma once

#include "DocumentOptions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace nimbra::pdf {

// Where an image lands on its page. The area is the page less the four margins; at scale 100 the
// image is as large as fits in the area with its aspect ratio kept, centred in the area; scale s
// multiplies that size by s/100 around the same centre. What leaves the page is clipped.
struct Placement {
    double x = 0; // lower-left corner of the drawn image, in points
    double y = 0;
    double width = 0; // size of the drawn (upright) image, in points
    double height = 0;
    // The transform from the image's unit square to its upright position in the drawn box,
    // as the six numbers of a PDF matrix, for the recorded orientation (1 to 8).
    std::array<double, 6> orientationMatrix{1, 0, 0, 1, 0, 0};
};

// What a page is made for: the image's stored size in pixels, its recorded orientation and its
// resolution (72 where the file states none).
struct PageImage {
    uint32_t columns = 0;
    uint32_t rows = 0;
    int orientation = 1;
    double xDpi = 72;
    double yDpi = 72;
};

// One page as the conversion makes it: `page` holds this page's own width and height (the size
// taken from the image and the orientation rule applied; sizeFromImage and orientation are then
// cleared), `image` where its image lands.
struct PagePlacement {
    PageOptions page;
    Placement image;
};

// The page for `image` under `options` and where the image lands on it: the one rule behind the
// PDF's pages and every picture of a page drawn before converting. With sizeFromImage the page
// is the image's upright size at its resolution with the margins around it, reduced (margins
// kept) where it would pass kMaxPageSide; then the orientation rule turns the page. Throws as
// PlaceImage does.
PagePlacement PlaceOnPage(const PageOptions& options, const PageImage& image);

// Places an image of `columns` x `rows` stored pixels whose recorded orientation is
// `orientation` (EXIF / TIFF numbering; 5 to 8 stand the image on its side). Throws
// PtlException (BadParameter) when a value is not finite, the page size or the scale is not
// above 0, or the margins leave no room.
Placement PlaceImage(const PageOptions& page, uint32_t columns, uint32_t rows, int orientation);

// The lengths in points that the stored image's rows and columns take on the page: the placed
// width and height of PlaceOnPage, swapped for an orientation that stands the image on its side.
struct StoredSpan {
    double columnsLength = 0; // what the `columns` pixels of a row span
    double rowsLength = 0;    // what the `rows` pixels of a column span
};
StoredSpan StoredSpanOnPage(const PageOptions& options, const PageImage& image);

// The content stream of a page that draws the image resource `imageName` at `placement`,
// clipped to the page, through the graphics state `graphicsStateName` when it is not empty.
std::string PageContent(const PageOptions& page, const Placement& placement,
                        const std::string& imageName, const std::string& graphicsStateName);

// The option a problem of CheckPageOptions is about.
enum class PageOptionField {
    PageWidth,
    PageHeight,
    MarginLeft,
    MarginTop,
    MarginRight,
    MarginBottom,
    Scale,
    Opacity,
    Rotation,
    MarginsAcross, // left and right together leave no room: `high` is the page width
    MarginsDown,   // top and bottom together leave no room: `high` is the page height
};

// Why the conversion refuses a set of page options: the option, the range its value must lie
// in (for MarginsAcross and MarginsDown, the page side that the two margins must stay below) and
// an English reason for logs and the command line.
struct PageOptionProblem {
    PageOptionField field = PageOptionField::PageWidth;
    double low = 0;
    double high = 0;
    std::string reason;
};

// The one check of page options, for everything that takes them from a user and for the
// conversion: every number finite; page sides from kMinPageSide to kMaxPageSide (not checked
// with sizeFromImage, where the image gives the size); each margin from kMinMargin to
// kMaxMargin, and together less than the page; scale and opacity within their limits; the
// rotation a multiple of 90. The first problem found, in that order, or nothing.
std::optional<PageOptionProblem> CheckPageOptions(const PageOptions& page);

// Throws PtlException (BadParameter) with the reason of CheckPageOptions' problem, if any.
void ValidatePageOptions(const PageOptions& page);

// The rotation as /Rotate takes it: 0, 90, 180 or 270.
int NormalizedRotation(int degrees);

} // namespace nimbra::pdf
