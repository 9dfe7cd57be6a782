#pragma once

#include "DocumentOptions.h"
#include "ImageSource.h"
#include "Placement.h"
#include "PreparedImage.h"

#include <optional>
#include <string>

namespace nimbra::pdf {

// The pixel size an image keeps under ImageQuality::Smaller: what `maxDpi` gives over the
// lengths its columns and rows take on the page (scale, margins and orientation counted), never
// more than it has and at least one pixel. Rounded down, so the image never exceeds `maxDpi`.
struct TargetSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool reduces = false; // fewer pixels than the image has in at least one direction
};
TargetSize SmallerTargetSize(const PageOptions& page, const PageImage& image, int maxDpi);

// Prepares `opened` (page `page` of the image at `path`) as ImageQuality::Smaller stores it. Which kind of
// image gets what is the table kSmallerRules in SmallerImage.cpp; in short: JBIG2 and Group 4
// stay as they are; other 1-bit images become Group 4; images of up to 16 colours stay lossless;
// continuous-tone images are downscaled to the target by area averaging (in stored values) and
// stored as JPEG, a JPEG already at or below the target as it is. Whenever the new data would be
// larger than the lossless embedding, the lossless one is kept.
//
// Returns nothing where the image keeps the embedding of ImageQuality::Original; `opened` is
// then as it was. Otherwise the prepared image's `width` and `height` are the image's own (the
// placement), its `layout` the stored pixels. Throws as the image layer does.
std::optional<PreparedImage> PrepareSmallerImage(const std::string& path, uint32_t page,
                                                 imaging::OpenedImage& opened,
                                                 const DocumentOptions& options,
                                                 SpoolBudget& budget);

} // namespace nimbra::pdf
