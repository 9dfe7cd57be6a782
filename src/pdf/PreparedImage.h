#pragma once

#include "DocumentOptions.h"
#include "EncodedImage.h"
#include "ImageInfo.h"
#include "PixelEncoder.h"
#include "Spool.h"

#include <memory>
#include <string>

namespace nimbra::pdf {

// An image made ready for the writer: either its data as it is (`encoded`, the bytes read from
// the file when the writer asks), or its pixels decoded once and compressed into spools
// (`pixels`). Either way the writer can replay the data as often as it asks.
struct PreparedImage {
    std::string path;
    uint32_t width = 0;
    uint32_t height = 0;
    int orientation = 1;
    float xDpi = 72; // the resolution the file states, 72 where it states none
    float yDpi = 72;
    std::unique_ptr<imaging::EncodedImage> encoded;
    std::unique_ptr<Spool> encodedBytes; // the encoded image's in-memory data, spooled
    imaging::PixelLayout layout;         // decoded images: the layout minus the pixels
    EncodedPixels pixels;
};

// One page of the document: page `page` (0 for the first) of the image file at `path`, which
// gives `pagesInFile` pages in all.
struct PageSource {
    std::string path;
    uint32_t page = 0;
    uint32_t pagesInFile = 1;
};

// Opens the page's image and prepares it as `options.images` asks: without loss, or smaller
// (SmallerImage.h) for the place `options.page` gives it. Throws PtlException as the image layer
// does; for a file of several pages the message names the page.
PreparedImage PrepareImage(const PageSource& source, const DocumentOptions& options,
                           SpoolBudget& budget);

// To be called while an exception is handled: rethrows it, and an image fault (an image that
// cannot be read, is corrupt, unsupported or too large) that names no image as a fault of the
// image at `path`, so that the caller can tell the user which image it is.
[[noreturn]] void RethrowNamingImage(const std::string& path);

// Hands the encoded image's data to `sink`, in order, in chunks.
void ReplayEncodedData(const PreparedImage& image,
                       const std::function<void(const uint8_t*, size_t)>& sink);

} // namespace nimbra::pdf
