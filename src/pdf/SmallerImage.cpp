#include "SmallerImage.h"

#include "AreaDownscaler.h"
#include "CcittG4Writer.h"
#include "JpegStreamWriter.h"
#include "PixelEncoder.h"
#include "Placement.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace nimbra::pdf {

using imaging::ColorModel;
using imaging::EncodedImage;
using imaging::ImageInfo;
using imaging::PdfFilter;
using imaging::PixelLayout;
using imaging::PixelReader;

namespace {

enum class SmallerKind { Jbig2, CcittG4, CcittG3, Bilevel, FewColours, Lab, ContinuousTone };
enum class SmallerAction { AsItIs, Group4, Lossless, Photo };

struct SmallerRule {
    SmallerKind kind;
    SmallerAction action;
    const char* images;
    const char* stored;
};

// How ImageQuality::Smaller stores each kind of image. "Lossless" is what ImageQuality::Original
// stores (ImageSource.cpp and ImageXObject.h); every new stream is compared with it and the
// smaller of the two is kept.
const std::array<SmallerRule, 7> kSmallerRules = {{
    {SmallerKind::Jbig2, SmallerAction::AsItIs, "JBIG2", "as it is"},
    {SmallerKind::CcittG4, SmallerAction::AsItIs, "CCITT Group 4 fax TIFF", "as it is"},
    {SmallerKind::CcittG3, SmallerAction::Group4, "CCITT Group 3 fax TIFF",
     "CCITT Group 4 by libtiff's encoder, every pixel kept"},
    {SmallerKind::Bilevel, SmallerAction::Group4,
     "other 1-bit images without alpha: grey, or a palette of black and white",
     "CCITT Group 4 by libtiff's encoder, every pixel kept"},
    {SmallerKind::FewColours, SmallerAction::Lossless,
     "palettes of up to 16 entries, grey of 2 or 4 bits, 1-bit images with colour or alpha",
     "lossless"},
    {SmallerKind::Lab, SmallerAction::Lossless, "CIE L*a*b*", "lossless"},
    {SmallerKind::ContinuousTone, SmallerAction::Photo,
     "everything else: JPEG, JPEG 2000, grey, colour and CMYK images of 8 or 16 bits, palettes "
     "of more than 16 entries, with or without alpha",
     "above the target resolution downscaled to it by area averaging of the stored values; "
     "baseline JPEG at the chosen quality with optimised Huffman tables (4:2:0 below quality "
     "90, 4:4:4 from 90; grey, RGB or CMYK as the image; its ICC profile kept); alpha a lossless "
     "soft mask downscaled with it. A JPEG at or below the target stays as it is, and an image "
     "found to hold 16 colours or fewer stays lossless"},
}};

const SmallerRule& RuleFor(SmallerKind kind) {
    return *std::find_if(kSmallerRules.begin(), kSmallerRules.end(),
                         [kind](const SmallerRule& rule) { return rule.kind == kind; });
}

constexpr size_t kFewColours = 16;

int ComponentsOf(ColorModel model) {
    return model == ColorModel::Gray ? 1 : model == ColorModel::Cmyk ? 4 : 3;
}

// Whether a 1-bit palette holds black and white; `inverted` when its first entry is white.
bool BlackAndWhitePalette(ColorModel paletteModel, const std::vector<uint8_t>& palette,
                          bool* inverted) {
    const size_t entry = static_cast<size_t>(ComponentsOf(paletteModel));
    if (paletteModel == ColorModel::Cmyk || palette.size() != 2 * entry) {
        return false;
    }
    const auto all = [&](size_t first, uint8_t value) {
        return std::all_of(palette.begin() + long(first), palette.begin() + long(first + entry),
                           [value](uint8_t v) { return v == value; });
    };
    if (all(0, 0) && all(entry, 255)) {
        *inverted = false;
        return true;
    }
    if (all(0, 255) && all(entry, 0)) {
        *inverted = true;
        return true;
    }
    return false;
}

SmallerKind KindOfSamples(ColorModel model, int bits, ColorModel paletteModel,
                          const std::vector<uint8_t>& palette, int alphaBits) {
    bool inverted = false;
    if (model == ColorModel::Lab) {
        return SmallerKind::Lab;
    }
    if (bits == 1 && alphaBits == 0 &&
        (model == ColorModel::Gray || (model == ColorModel::Indexed &&
                                       BlackAndWhitePalette(paletteModel, palette, &inverted)))) {
        return SmallerKind::Bilevel;
    }
    if (model == ColorModel::Indexed) {
        const size_t entries = palette.size() / size_t(ComponentsOf(paletteModel));
        return entries <= kFewColours ? SmallerKind::FewColours : SmallerKind::ContinuousTone;
    }
    return bits < 8 ? SmallerKind::FewColours : SmallerKind::ContinuousTone;
}

SmallerKind KindOf(const PixelLayout& layout) {
    return KindOfSamples(layout.model, layout.bitsPerComponent, layout.paletteModel, layout.palette,
                         layout.alphaBits);
}

SmallerKind KindOf(const EncodedImage& e) {
    switch (e.filter) {
    case PdfFilter::Jbig2:
        return SmallerKind::Jbig2;
    case PdfFilter::CcittFax:
        return e.ccittK < 0 ? SmallerKind::CcittG4 : SmallerKind::CcittG3;
    case PdfFilter::Dct:
    case PdfFilter::Jpx:
        return SmallerKind::ContinuousTone;
    case PdfFilter::Flate:
        break;
    }
    return KindOfSamples(e.model, e.bitsPerComponent, e.paletteModel, e.palette, 0);
}

// The palette index of pixel `x` in a row of `bits`-bit indices.
unsigned IndexAt(const uint8_t* row, uint32_t x, int bits) {
    if (bits == 8) {
        return row[x];
    }
    const size_t bit = size_t{x} * unsigned(bits);
    const unsigned shift = 8 - unsigned(bits) - unsigned(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// Counts the distinct colours of an image up to one more than kFewColours, row by row.
class ColourCounter {
public:
    explicit ColourCounter(const PixelLayout& layout)
        : layout_(layout),
          pixelBytes_(size_t(layout.components()) * size_t(layout.bitsPerComponent) / 8) {}

    void addRow(const uint8_t* row) {
        for (uint32_t x = 0; x < layout_.width && !many(); ++x) {
            add(keyAt(row, x));
        }
    }
    bool many() const { return keys_.size() > kFewColours; }

private:
    uint64_t keyAt(const uint8_t* row, uint32_t x) const {
        if (layout_.model == ColorModel::Indexed) {
            return IndexAt(row, x, layout_.bitsPerComponent);
        }
        uint64_t key = 0;
        std::memcpy(&key, row + x * pixelBytes_, std::min<size_t>(pixelBytes_, sizeof key));
        return key;
    }
    void add(uint64_t key) {
        if (!keys_.empty() && keys_.back() == key) {
            return;
        }
        const auto found = std::find(keys_.begin(), keys_.end(), key);
        if (found == keys_.end()) {
            keys_.push_back(key);
        } else {
            std::iter_swap(found, keys_.end() - 1); // runs of one colour stay cheap
        }
    }

    const PixelLayout& layout_;
    size_t pixelBytes_;
    std::vector<uint64_t> keys_;
};

// Turns rows of stored samples into floats from 0 to 255 of the colour model a JPEG can hold:
// palette entries for indices, 16-bit samples divided by 257.
class SampleExpander {
public:
    explicit SampleExpander(const PixelLayout& layout)
        : layout_(layout),
          model_(layout.model == ColorModel::Indexed ? layout.paletteModel : layout.model),
          channels_(ComponentsOf(model_)), samples_(size_t{layout.width} * size_t(channels_)) {}

    ColorModel model() const { return model_; }
    int channels() const { return channels_; }

    const float* expand(const uint8_t* row) {
        const size_t count = samples_.size();
        if (layout_.model == ColorModel::Indexed) {
            const size_t c = size_t(channels_);
            for (uint32_t x = 0; x < layout_.width; ++x) {
                const size_t entry = IndexAt(row, x, layout_.bitsPerComponent) * c;
                for (size_t k = 0; k < c; ++k) {
                    samples_[x * c + k] = layout_.palette[entry + k];
                }
            }
        } else if (layout_.bitsPerComponent == 16) {
            for (size_t i = 0; i < count; ++i) {
                samples_[i] = float((unsigned(row[2 * i]) << 8) | row[2 * i + 1]) / 257.0f;
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                samples_[i] = row[i];
            }
        }
        return samples_.data();
    }

private:
    const PixelLayout& layout_;
    ColorModel model_;
    int channels_;
    std::vector<float> samples_;
};

// Alpha rows of 8 or 16 bits as floats from 0 to 255.
void ExpandAlpha(const uint8_t* row, uint32_t width, int bits, std::vector<float>& out) {
    out.resize(width);
    for (uint32_t x = 0; x < width; ++x) {
        out[x] = bits == 16 ? float((unsigned(row[2 * x]) << 8) | row[2 * x + 1]) / 257.0f
                            : float(row[x]);
    }
}

void ToBytes(const float* samples, size_t count, std::vector<uint8_t>& out) {
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(samples[i]), 0L, 255L));
    }
}

// What a continuous-tone image becomes: JPEG of the target size and, with alpha, its soft mask
// downscaled with it. Takes the rows PixelReader gives.
class PhotoEncoder {
public:
    PhotoEncoder(const PixelLayout& in, const TargetSize& target, int quality, SpoolBudget& budget)
        : in_(in), expander_(in), counter_(in) {
        layout_ = in;
        layout_.model = expander_.model();
        layout_.palette.clear();
        layout_.bitsPerComponent = 8;
        layout_.width = target.reduces ? target.width : in.width;
        layout_.height = target.reduces ? target.height : in.height;
        pixels_.color = std::make_unique<PixelStream>(budget);
        pixels_.color->filter = PdfFilter::Dct;
        pixels_.color->invertedCmyk = layout_.model == ColorModel::Cmyk;
        jpeg_.emplace(pixels_.color->data, JpegStreamWriter::Format{layout_.width, layout_.height,
                                                                    layout_.model, quality});
        if (!target.reduces) {
            return;
        }
        const int channels = expander_.channels();
        colorScaler_.emplace(
            in.width, in.height, layout_.width, layout_.height, channels, [this](const float* row) {
                ToBytes(row, size_t{layout_.width} * size_t(expander_.channels()), bytes_);
                jpeg_->addRow(bytes_.data());
            });
        if (in.alphaBits > 0) {
            layout_.alphaBits = 8;
            pixels_.alpha = std::make_unique<PixelStream>(budget);
            alphaEncoder_.emplace(*pixels_.alpha, 1, 8, layout_.width, layout_.width, true);
            alphaScaler_.emplace(in.width, in.height, layout_.width, layout_.height, 1,
                                 [this](const float* row) {
                                     ToBytes(row, layout_.width, alphaBytes_);
                                     alphaEncoder_->addRow(alphaBytes_.data());
                                 });
        }
    }

    void addRow(const uint8_t* color, const uint8_t* alpha) {
        counter_.addRow(color);
        const bool plainBytes = in_.model != ColorModel::Indexed && in_.bitsPerComponent == 8;
        if (!colorScaler_ && plainBytes) {
            jpeg_->addRow(color);
        } else if (!colorScaler_) {
            const float* samples = expander_.expand(color);
            ToBytes(samples, size_t{in_.width} * size_t(expander_.channels()), bytes_);
            jpeg_->addRow(bytes_.data());
        } else {
            colorScaler_->addRow(expander_.expand(color));
        }
        if (alphaScaler_) {
            ExpandAlpha(alpha, in_.width, in_.alphaBits, alphaSamples_);
            alphaScaler_->addRow(alphaSamples_.data());
        }
    }

    // Whether the image turned out to hold more colours than a few-colour image.
    bool manyColours() const { return counter_.many(); }

    // Ends the streams. Without downscaling there is no soft mask here: the image's own
    // (lossless) one goes with the JPEG.
    EncodedPixels finish() {
        jpeg_->finish();
        if (alphaEncoder_) {
            alphaEncoder_->finish();
        }
        return std::move(pixels_);
    }

    const PixelLayout& layout() const { return layout_; }

private:
    const PixelLayout& in_;
    PixelLayout layout_;
    SampleExpander expander_;
    ColourCounter counter_;
    EncodedPixels pixels_;
    std::optional<JpegStreamWriter> jpeg_;
    std::optional<AreaDownscaler> colorScaler_;
    std::optional<AreaDownscaler> alphaScaler_;
    std::optional<FlatePlaneEncoder> alphaEncoder_;
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> alphaBytes_;
    std::vector<float> alphaSamples_;
};

// A 1-bit image as Group 4. Takes the rows PixelReader gives.
class Group4Encoder {
public:
    Group4Encoder(const PixelLayout& in, SpoolBudget& budget)
        : writer_(in.width, in.height), row_(in.colorRowBytes()) {
        bool inverted = false;
        invert_ = in.model == ColorModel::Indexed &&
                  BlackAndWhitePalette(in.paletteModel, in.palette, &inverted) && inverted;
        layout_ = in;
        layout_.model = ColorModel::Gray;
        layout_.palette.clear();
        if (in.model == ColorModel::Indexed) {
            layout_.iccProfile.clear(); // a palette's profile is not one for grey
        }
        pixels_.color = std::make_unique<PixelStream>(budget);
        pixels_.color->filter = PdfFilter::CcittFax;
        pixels_.color->bitsPerComponent = 1;
    }

    void addRow(const uint8_t* color) {
        if (!invert_) {
            writer_.addRow(color);
            return;
        }
        for (size_t i = 0; i < row_.size(); ++i) {
            row_[i] = static_cast<uint8_t>(~color[i]);
        }
        writer_.addRow(row_.data());
    }

    EncodedPixels finish() {
        writer_.finish(pixels_.color->data);
        return std::move(pixels_);
    }

    const PixelLayout& layout() const { return layout_; }

private:
    CcittG4Writer writer_;
    std::vector<uint8_t> row_;
    bool invert_ = false;
    PixelLayout layout_;
    EncodedPixels pixels_;
};

// The stored pixels of the smaller embedding, or nothing where the lossless one is kept.
struct Smaller {
    PixelLayout layout;
    EncodedPixels pixels;
};

// Reads every row of `reader` once into the new encoding and, when `lossless` is given, into
// the lossless one too; `losslessSize` is the size of a lossless embedding made elsewhere (the
// file's own data) when `lossless` is null.
// Whether a JPEG can hold the image at `target`.
bool FitsJpeg(const PixelLayout& in, const TargetSize& target) {
    const uint32_t width = target.reduces ? target.width : in.width;
    const uint32_t height = target.reduces ? target.height : in.height;
    return width <= JpegStreamWriter::kMaxSide && height <= JpegStreamWriter::kMaxSide;
}

std::optional<Smaller> Reduce(PixelReader& reader, SmallerAction action, const TargetSize& target,
                              int quality, SpoolBudget& budget, LosslessPixelEncoder* lossless,
                              uint64_t losslessSize, EncodedPixels* losslessResult) {
    const PixelLayout& in = reader.layout();
    std::vector<uint8_t> color(in.colorRowBytes());
    std::vector<uint8_t> alpha(in.alphaRowBytes());
    uint8_t* alphaRow = in.alphaBits > 0 ? alpha.data() : nullptr;
    std::optional<PhotoEncoder> photo;
    std::optional<Group4Encoder> group4;
    if (action == SmallerAction::Photo) {
        photo.emplace(in, target, quality, budget);
    } else {
        group4.emplace(in, budget);
    }
    for (uint32_t y = 0; y < in.height; ++y) {
        reader.readRow(color.data(), alphaRow);
        if (lossless != nullptr) {
            lossless->addRow(color.data(), alphaRow);
        }
        if (photo) {
            photo->addRow(color.data(), alphaRow);
        } else {
            group4->addRow(color.data());
        }
    }
    if (lossless != nullptr) {
        *losslessResult = lossless->finish();
        losslessSize = losslessResult->size();
    }
    Smaller smaller;
    if (photo) {
        if (!photo->manyColours()) {
            return std::nullopt;
        }
        smaller.layout = photo->layout();
        smaller.pixels = photo->finish();
        // At the image's own size the JPEG takes the lossless soft mask, if it is kept.
        if (!target.reduces && losslessResult != nullptr && losslessResult->alpha != nullptr) {
            const uint64_t total =
                smaller.pixels.color->data.size() + losslessResult->alpha->data.size();
            if (total >= losslessSize) {
                return std::nullopt;
            }
            smaller.pixels.alpha = std::move(losslessResult->alpha);
            return smaller;
        }
    } else {
        smaller.layout = group4->layout();
        smaller.pixels = group4->finish();
    }
    if (smaller.pixels.size() >= losslessSize) {
        return std::nullopt;
    }
    return smaller;
}

PreparedImage Prepared(const std::string& path, uint32_t width, uint32_t height, int orientation,
                       Smaller smaller) {
    PreparedImage prepared;
    prepared.path = path;
    prepared.width = width;
    prepared.height = height;
    prepared.orientation = orientation;
    prepared.layout = std::move(smaller.layout);
    prepared.pixels = std::move(smaller.pixels);
    return prepared;
}

// A file whose data goes in as it is: decoded only to make it smaller, and kept as it is where
// that fails or does not pay.
std::optional<PreparedImage> FromEncoded(const std::string& path, uint32_t page,
                                         const ImageInfo& info, const EncodedImage& e,
                                         const DocumentOptions& options, SpoolBudget& budget) {
    const SmallerRule& rule = RuleFor(KindOf(e));
    if (rule.action == SmallerAction::AsItIs || rule.action == SmallerAction::Lossless) {
        return std::nullopt;
    }
    const ImageQualityOptions& quality = options.images;
    const TargetSize target = SmallerTargetSize(
        options.page, PageImage{e.width, e.height, e.orientation, info.xDpi, info.yDpi},
        quality.maxDpi);
    if (e.filter == PdfFilter::Dct && !target.reduces) {
        return std::nullopt;
    }
    // OpenJPEG decodes an image whole, at 32 bits a sample: a JPEG 2000 photo takes many times
    // its encoded size while it is made smaller. Such decodings take turns, so that the workers
    // preparing pages never hold two whole images at once; the other kinds stream row by row.
    static std::mutex wholeImageDecoding;
    std::unique_lock<std::mutex> turn(wholeImageDecoding, std::defer_lock);
    if (e.filter == PdfFilter::Jpx) {
        turn.lock();
    }
    std::unique_ptr<PixelReader> reader;
    try {
        // Decoded near the target where the format allows it, so that a large photo is neither
        // decoded nor averaged at its full size.
        reader = imaging::OpenPixelReaderAtLeast(path, page, info, target.width, target.height);
    } catch (const PtlException& error) {
        if (error.getErrorCode() == PtlException::OutOfMemory) {
            throw;
        }
        return std::nullopt; // what the file holds goes in as it is, as without Smaller
    }
    const PixelLayout& layout = reader->layout();
    // A reduced decoding lies between the target and the image; anything else is not the image
    // the file's data describes.
    const bool sizeFits = layout.width >= target.width && layout.height >= target.height &&
                          layout.width <= e.width && layout.height <= e.height &&
                          (layout.width == e.width) == (layout.height == e.height);
    if (RuleFor(KindOf(layout)).action != rule.action || !sizeFits ||
        (rule.action == SmallerAction::Photo && !FitsJpeg(layout, target))) {
        return std::nullopt;
    }
    std::optional<Smaller> smaller;
    try {
        smaller = Reduce(*reader, rule.action, target, quality.jpegQuality, budget, nullptr,
                         e.dataSize(), nullptr);
    } catch (const PtlException& error) {
        if (error.getErrorCode() != PtlException::CorruptImage &&
            error.getErrorCode() != PtlException::UnsupportedImage) {
            throw;
        }
        return std::nullopt;
    }
    if (!smaller) {
        return std::nullopt;
    }
    return Prepared(path, e.width, e.height, e.orientation, std::move(*smaller));
}

// Decoded pixels: the lossless encoding is made in the same pass, so that the smaller of the two
// can be kept.
std::optional<PreparedImage> FromPixels(const std::string& path, const ImageInfo& info,
                                        PixelReader& reader, const DocumentOptions& options,
                                        SpoolBudget& budget) {
    const PixelLayout layout = reader.layout();
    const SmallerRule& rule = RuleFor(KindOf(layout));
    if (rule.action != SmallerAction::Photo && rule.action != SmallerAction::Group4) {
        return std::nullopt;
    }
    const ImageQualityOptions& quality = options.images;
    const TargetSize target = SmallerTargetSize(
        options.page,
        PageImage{layout.width, layout.height, layout.orientation, info.xDpi, info.yDpi},
        quality.maxDpi);
    if (rule.action == SmallerAction::Photo && !FitsJpeg(layout, target)) {
        return std::nullopt;
    }
    LosslessPixelEncoder lossless(layout, budget);
    EncodedPixels losslessPixels;
    std::optional<Smaller> smaller = Reduce(reader, rule.action, target, quality.jpegQuality,
                                            budget, &lossless, 0, &losslessPixels);
    if (!smaller) {
        smaller = Smaller{layout, std::move(losslessPixels)};
    }
    return Prepared(path, layout.width, layout.height, layout.orientation, std::move(*smaller));
}

} // namespace

TargetSize SmallerTargetSize(const PageOptions& page, const PageImage& image, int maxDpi) {
    const uint32_t columns = image.columns;
    const uint32_t rows = image.rows;
    const StoredSpan span = StoredSpanOnPage(page, image);
    const auto pixelsOver = [maxDpi](double points, uint32_t has) {
        // A hair above the exact value, so that a size that is the target is not cut by a pixel
        // for the rounding of the placement.
        const double wanted = std::floor(points * maxDpi / 72.0 + 1e-6);
        return static_cast<uint32_t>(std::clamp(wanted, 1.0, double(has)));
    };
    TargetSize target;
    target.width = pixelsOver(span.columnsLength, columns);
    target.height = pixelsOver(span.rowsLength, rows);
    target.reduces = target.width < columns || target.height < rows;
    return target;
}

std::optional<PreparedImage> PrepareSmallerImage(const std::string& path, uint32_t page,
                                                 imaging::OpenedImage& opened,
                                                 const DocumentOptions& options,
                                                 SpoolBudget& budget) {
    if (options.images.quality != ImageQuality::Smaller) {
        return std::nullopt;
    }
    if (opened.encoded) {
        return FromEncoded(path, page, opened.info, *opened.encoded, options, budget);
    }
    return FromPixels(path, opened.info, *opened.pixels, options, budget);
}

} // namespace nimbra::pdf
