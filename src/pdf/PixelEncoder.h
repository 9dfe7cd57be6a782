#pragma once

#include "EncodedImage.h"
#include "FlateWriter.h"
#include "PixelReader.h"
#include "PngRowFilter.h"
#include "Spool.h"

#include <memory>
#include <optional>

namespace nimbra::pdf {

// One image stream made from decoded samples: Flate, with the predictor its data was filtered
// with; or, for a smaller image, DCT (JPEG) or CCITT Group 4.
struct PixelStream {
    explicit PixelStream(SpoolBudget& budget) : data(budget) {}
    Spool data;
    imaging::PdfFilter filter = imaging::PdfFilter::Flate; // Flate, Dct or CcittFax (Group 4)
    bool pngPredictor = false; // Flate: /Predictor 15 with the parameters below
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 0;
    bool invertedCmyk = false; // Dct: CMYK stored inverted, as Adobe's JPEGs do
};

// The decoded image as the PDF holds it: the colour samples and, when the image has alpha, the
// soft mask.
struct EncodedPixels {
    std::unique_ptr<PixelStream> color;
    std::unique_ptr<PixelStream> alpha; // null without alpha

    uint64_t size() const { return color->data.size() + (alpha ? alpha->data.size() : 0); }
};

// Compresses the rows of one plane into a Flate stream, PNG-filtered or not.
class FlatePlaneEncoder {
public:
    FlatePlaneEncoder(PixelStream& stream, int components, int bitsPerComponent, uint32_t width,
                      size_t rowBytes, bool filtered);
    void addRow(const uint8_t* row);
    // Ends the stream after the last row.
    void finish() { writer_.finish(); }

private:
    FlateWriter writer_;
    size_t rowBytes_;
    std::optional<PngRowFilter> filter_;
};

// Compresses a decoded image row by row as EncodePixels does: `addRow` takes what
// PixelReader::readRow gives (alpha ignored when the layout has none).
class LosslessPixelEncoder {
public:
    LosslessPixelEncoder(const imaging::PixelLayout& layout, SpoolBudget& budget);
    void addRow(const uint8_t* color, const uint8_t* alpha);
    // Ends the streams after the last row and hands them out.
    EncodedPixels finish();

private:
    EncodedPixels result_;
    std::optional<FlatePlaneEncoder> color_;
    std::optional<FlatePlaneEncoder> alpha_;
};

// Reads every row of `reader` once and compresses colour and alpha as it goes. Samples of 8 and
// 16 bits get PNG row filters; palette indices and samples under 8 bits go in unfiltered, where
// filters rarely help. Throws what the reader throws.
EncodedPixels EncodePixels(imaging::PixelReader& reader, SpoolBudget& budget);

} // namespace nimbra::pdf
