/*
 * Decides how an image reaches a PDF: as its encoded data or as a reader of decoded pixels. A file
 * is opened, its format recognised by content and its header probed; the rule table then says
 * whether the format's pass-through is tried, and decoding is the fallback. The pixel readers are
 * opened by path, after the ImageFile used for recognition has been closed. Running out of memory
 * in a pass-through or while opening a reader is turned into a PtlException that names the file.
 */
#include "ImageSource.h"

#include "Formats.h"
#include "ImageFile.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <new>

namespace nimbra::imaging {

namespace {

// How each kind of image goes into a PDF. Where a PDF filter carries the file's data losslessly
// the format's pass-through hands it out as it is; it may still decline a particular file (the
// note says when), which is then decoded like the formats that are always decoded.
struct EmbeddingRule {
    GraphicType type;
    // True means the pass-through is tried, not that it succeeds: an empty result sends the file
    // to the pixel reader.
    bool passThrough;
    const char* how;
};

// HEIC and AVIF share their reader.
constexpr const char* kHeifRule =
    "primary image decoded by libheif with its rotation and mirror applied (10/12 bits kept as "
    "16, alpha as soft mask, ICC kept)";

// Searched by type, so the order of rows is free. The array size is fixed at 10 and must grow with
// a new kind.
const std::array<EmbeddingRule, 10> kEmbeddingRules = {{
    {GraphicType::Jpeg, true,
     "DCT data as it is, Adobe CMYK marked as inverted; 12-bit, arithmetic-coded and lossless "
     "JPEG decoded"},
    {GraphicType::Jpeg2000, true,
     "JPX as it is, a bare codestream wrapped in a JP2 file; palette, alpha, subsampled or "
     "unusual colour JPEG 2000 decoded"},
    {GraphicType::Png, true,
     "image data as it is with Flate predictor 15 (palette as Indexed, 16 bits kept) unless "
     "interlaced, with an alpha channel or with tRNS; those decoded"},
    {GraphicType::Tiff, true,
     "each page: CCITT G3/G4 data as it is; every other page decoded (16 bits kept)"},
    {GraphicType::Jbig2, true, "each page's segments rewritten for PDF with a globals stream"},
    {GraphicType::Gif, false, "first frame decoded (palette as Indexed, transparency as alpha)"},
    {GraphicType::Bmp, false, "decoded"},
    {GraphicType::Webp, false,
     "decoded by libwebp, lossless and lossy alike (alpha as soft mask, ICC kept, EXIF "
     "orientation applied on the page); an animation's first frame"},
    {GraphicType::Heic, false, kHeifRule},
    {GraphicType::Avif, false, kHeifRule},
}};

// Dereferences the search result unchecked, so a new format needs its row in the table first;
// EmbeddingDescription accepts a type without one and gives an empty text.
const EmbeddingRule& RuleFor(GraphicType type) {
    const auto rule = std::find_if(kEmbeddingRules.begin(), kEmbeddingRules.end(),
                                   [type](const EmbeddingRule& r) { return r.type == type; });
    return *rule; // every format of the format table has a rule
}

} // namespace

const char* EmbeddingDescription(GraphicType type) {
    const auto rule = std::find_if(kEmbeddingRules.begin(), kEmbeddingRules.end(),
                                   [type](const EmbeddingRule& r) { return r.type == type; });
    return rule == kEmbeddingRules.end() ? "" : rule->how;
}

// Fills info in either case, then sets encoded or, failing that, pixels. The inner scope closes
// the file before OpenPixelReader opens the path again and recognises the format anew.
OpenedImage OpenImageForEmbedding(const std::string& path, uint32_t page) {
    OpenedImage opened;
    {
        ImageFile file(path);
        const ImageFormat& format = RecogniseImageFormat(file);
        opened.info = ProbeRecognisedImage(file, format, page);
        try {
            if (RuleFor(format.type).passThrough) {
                opened.encoded = format.passThrough(file, opened.info, page);
            }
        } catch (const std::bad_alloc&) {
            ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
        }
        if (opened.encoded) {
            // Records which state of the file the encoded data came from, so that a later change
            // to the file can be told by comparing stamps.
            opened.encoded->source = file.stamp();
            return opened;
        }
    }
    opened.pixels = OpenPixelReader(path, page);
    return opened;
}

uint32_t CountDocumentPages(const std::string& path) {
    try {
        ImageFile file(path);
        const ImageFormat& format = RecogniseImageFormat(file);
        // Only these formats hold pages; the others need no probe.
        if (format.type != GraphicType::Tiff && format.type != GraphicType::Jbig2) {
            return 1;
        }
        // A probe that finds 0 pages still counts as 1, the same answer as for a file that cannot
        // be probed.
        return std::max<uint32_t>(1, ProbeRecognisedImage(file, format, 0).documentPages);
    } catch (const PtlException&) {
        return 1;
    }
}

// Keeps the error's code and rewrites its reason; page counts from 0 but is shown from 1, so page
// 2 of 5 with reason "file ends early" reads "page 3 of 5: file ends early".
PtlException NamePage(const PtlException& error, const std::string& path, uint32_t page,
                      uint32_t pages) {
    const int code = error.getErrorCode();
    const bool imageFault =
        code == PtlException::CannotOpenImage || code == PtlException::CorruptImage ||
        code == PtlException::UnsupportedImage || code == PtlException::ImageTooLarge;
    if (!imageFault) {
        return error;
    }
    return PtlException(code, path,
                        "page " + std::to_string(page + 1) + " of " + std::to_string(pages) + ": " +
                            error.reason());
}

std::unique_ptr<PixelReader> OpenPixelReader(const std::string& path, uint32_t page) {
    const ImageFormat* format = nullptr;
    {
        ImageFile file(path);
        // The pointer is used after file is gone, so the format it refers to must not belong to
        // the ImageFile.
        format = &RecogniseImageFormat(file);
    }
    try {
        return format->openPixels(path, page);
    } catch (const std::bad_alloc&) {
        ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
    }
}

std::unique_ptr<PixelReader> OpenPixelReaderAtLeast(const std::string& path, uint32_t page,
                                                    const ImageInfo& info, uint32_t minWidth,
                                                    uint32_t minHeight) {
    // A minimum of 0 would let the loop go on after a side has shrunk to nothing. For 6 columns, 6
    // / 8 is 0, which passes against 0 but fails against 1, so the factor stops at 4 at most.
    minWidth = std::max<uint32_t>(minWidth, 1);
    minHeight = std::max<uint32_t>(minHeight, 1);
    // The largest power of two, up to `limit`, that leaves the image at least the size asked.
    const auto reduction = [&](int limit) {
        int factor = 1;
        // Both sides must stay large enough after the next doubling. For 4000 x 3000 and a minimum
        // of 900 x 700, factor 4 gives 1000 x 750 and is taken; factor 8 would give 500 columns
        // and stops the loop.
        while (factor < limit && info.columns / uint32_t(factor * 2) >= minWidth &&
               info.rows / uint32_t(factor * 2) >= minHeight) {
            factor *= 2;
        }
        return factor;
    };
    try {
        if (info.type == GraphicType::Jpeg) {
            if (const int factor = reduction(8); factor > 1) {
                return formats::OpenJpegPixelsScaled(path, factor);
            }
        } else if (info.type == GraphicType::Jpeg2000) {
            int levels = 0;
            // Turns the factor into a count of halvings, which is what the JPEG 2000 reader takes:
            // 4 becomes 2 levels, 32 becomes 5.
            for (int factor = reduction(32); factor > 1; factor /= 2) {
                ++levels;
            }
            if (levels > 0) {
                return formats::OpenJpeg2000PixelsReduced(path, levels);
            }
        }
    } catch (const std::bad_alloc&) {
        ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
    }
    // Reached by other formats and when no reduction fits; the image is then read at full size.
    return OpenPixelReader(path, page);
}

} // namespace nimbra::imaging
