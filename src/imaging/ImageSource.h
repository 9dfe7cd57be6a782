#pragma once

#include "EncodedImage.h"
#include "ImageInfo.h"
#include "PixelReader.h"

#include <memory>
#include <optional>
#include <string>

namespace nimbra::imaging {

// An image opened for embedding in a PDF: its data as it is where a PDF filter can carry it
// losslessly, otherwise a reader of its pixels. Exactly one of `encoded` and `pixels` is set.
// Which kinds go which way is kept in one table in ImageSource.cpp.
struct OpenedImage {
    ImageInfo info;
    std::optional<EncodedImage> encoded;
    std::unique_ptr<PixelReader> pixels;
};

// Opens the image at `path` (UTF-8) for embedding; a multi-page file gives its first page.
// Throws PtlException as ProbeImageFile does, and CorruptImage when the data is damaged.
OpenedImage OpenImageForEmbedding(const std::string& path);

// A reader of the decoded pixels of the image at `path`, whatever its format. Used where the
// encoded data cannot go in as it is, and by tests to compare pixels with the source.
std::unique_ptr<PixelReader> OpenPixelReader(const std::string& path);

} // namespace nimbra::imaging
