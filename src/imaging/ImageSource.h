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

// A reader of page `page` of the image at `path`, described by `info`, at the smallest size its
// format's decoder makes directly that is still at least `minWidth` x `minHeight`: libjpeg's DCT
// scaling (1/2, 1/4, 1/8) for JPEG files and OpenJPEG's resolution levels (1 / 2^n) for JPEG 2000
// ones; other formats, and images that cannot shrink that far, are read at their full size. The
// reader's layout gives the size it decodes. A reduction costs a fraction of a full decoding in
// time and memory where a picture or a downscaled image needs fewer pixels than the file holds.
std::unique_ptr<PixelReader> OpenPixelReaderAtLeast(const std::string& path, uint32_t page,
                                                    const ImageInfo& info, uint32_t minWidth,
                                                    uint32_t minHeight);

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
