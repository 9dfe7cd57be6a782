#pragma once

#include "DocumentOptions.h"

#include <array>
#include <cstdint>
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

// Places an image of `columns` x `rows` stored pixels whose recorded orientation is
// `orientation` (EXIF / TIFF numbering; 5 to 8 stand the image on its side). Throws
// PtlException (BadParameter) when a value is not finite, the page size or the scale is not
// above 0, or the margins leave no room.
Placement PlaceImage(const PageOptions& page, uint32_t columns, uint32_t rows, int orientation);

// The lengths in points that the stored image's rows and columns take on the page: the placed
// width and height of PlaceImage, swapped for an orientation that stands the image on its side.
struct StoredSpan {
    double columnsLength = 0; // what the `columns` pixels of a row span
    double rowsLength = 0;    // what the `rows` pixels of a column span
};
StoredSpan StoredSpanOnPage(const PageOptions& page, uint32_t columns, uint32_t rows,
                            int orientation);

// The content stream of a page that draws the image resource `imageName` at `placement`,
// clipped to the page, through the graphics state `graphicsStateName` when it is not empty.
std::string PageContent(const PageOptions& page, const Placement& placement,
                        const std::string& imageName, const std::string& graphicsStateName);

// Checks every number of `page` before any work starts; throws as PlaceImage does. The
// rotation must be a multiple of 90 and the opacity within 0 to 100.
void ValidatePageOptions(const PageOptions& page);

// The rotation as /Rotate takes it: 0, 90, 180 or 270.
int NormalizedRotation(int degrees);

} // namespace nimbra::pdf
