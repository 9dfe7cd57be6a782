#include "ImageSource.h"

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
    bool passThrough;
    const char* how;
};

const std::array<EmbeddingRule, 7> kEmbeddingRules = {{
    {GraphicType::Jpeg, true,
     "DCT data as it is, Adobe CMYK marked as inverted; 12-bit, arithmetic-coded and lossless "
     "JPEG decoded"},
    {GraphicType::Jpeg2000, true,
     "JPX as it is, a bare codestream wrapped in a JP2 file; palette, alpha, subsampled or "
     "unusual colour JPEG 2000 decoded"},
    {GraphicType::Png, true,
     "image data as it is with Flate predictor 15 (palette as Indexed, 16 bits kept) unless "
     "interlaced, with an alpha channel or with tRNS; those decoded"},
    {GraphicType::Tiff, true, "CCITT G3/G4 data as it is; every other TIFF decoded"},
    {GraphicType::Jbig2, true, "first page's segments rewritten for PDF with a globals stream"},
    {GraphicType::Gif, false, "first frame decoded (palette as Indexed, transparency as alpha)"},
    {GraphicType::Bmp, false, "decoded"},
}};

const EmbeddingRule& RuleFor(GraphicType type) {
    const auto rule = std::find_if(kEmbeddingRules.begin(), kEmbeddingRules.end(),
                                   [type](const EmbeddingRule& r) { return r.type == type; });
    return *rule; // every format of the format table has a rule
}

} // namespace

OpenedImage OpenImageForEmbedding(const std::string& path) {
    OpenedImage opened;
    {
        ImageFile file(path);
        const ImageFormat& format = RecogniseImageFormat(file);
        opened.info = ProbeRecognisedImage(file, format);
        try {
            if (RuleFor(format.type).passThrough) {
                opened.encoded = format.passThrough(file, opened.info);
            }
        } catch (const std::bad_alloc&) {
            ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
        }
        if (opened.encoded) {
            opened.encoded->source = file.stamp();
            return opened;
        }
    }
    opened.pixels = OpenPixelReader(path);
    return opened;
}

std::unique_ptr<PixelReader> OpenPixelReader(const std::string& path) {
    const ImageFormat* format = nullptr;
    {
        ImageFile file(path);
        format = &RecogniseImageFormat(file);
    }
    try {
        return format->openPixels(path);
    } catch (const std::bad_alloc&) {
        ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
    }
}

} // namespace nimbra::imaging
