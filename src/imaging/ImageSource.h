#pragma once

#include "EncodedImage.h"
#include "ImageInfo.h"
#include "PixelReader.h"
#include "PtlException.h"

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

// Opens page `page` (0 for the first) of the image at `path` (UTF-8) for embedding. Throws
// PtlException as ProbeImageFile does, and CorruptImage when the data is damaged.
OpenedImage OpenImageForEmbedding(const std::string& path, uint32_t page = 0);

// A reader of the decoded pixels of page `page` of the image at `path`, whatever its format.
// Used where the encoded data cannot go in as it is, and by tests to compare pixels with the
// source.
std::unique_ptr<PixelReader> OpenPixelReader(const std::string& path, uint32_t page = 0);

// The pages a document gets from the file at `path` (ImageInfo::documentPages), or 1 when the
// file cannot be probed: reading the page then reports why.
uint32_t CountDocumentPages(const std::string& path);

// `error` with the page named when it is a fault of the image (one that cannot be opened or
// read, is corrupt, unsupported or too large): an error of the image at `path` whose reason is
// "page <page + 1> of <pages>: <reason>". Any other error is returned as it is.
PtlException NamePage(const PtlException& error, const std::string& path, uint32_t page,
                      uint32_t pages);

// How each kind of image goes into a PDF, as one line of text per kind, for documentation and
// `--info`.
const char* EmbeddingDescription(GraphicType type);

} // namespace nimbra::imaging
