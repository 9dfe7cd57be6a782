#pragma once

#include "PixelReader.h"
#include "Spool.h"

#include <memory>

namespace nimbra::pdf {

// One Flate stream made from decoded samples, with the predictor its data was filtered with.
struct FlateStream {
    explicit FlateStream(SpoolBudget& budget) : data(budget) {}
    Spool data;
    bool pngPredictor = false; // /Predictor 15 with the parameters below
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 0;
};

// The decoded image as the PDF holds it: the colour samples and, when the image has alpha, the
// soft mask.
struct EncodedPixels {
    std::unique_ptr<FlateStream> color;
    std::unique_ptr<FlateStream> alpha; // null without alpha
};

// Reads every row of `reader` once and compresses colour and alpha as it goes. Samples of 8 and
// 16 bits get PNG row filters; palette indices and samples under 8 bits go in unfiltered, where
// filters rarely help. Throws what the reader throws.
EncodedPixels EncodePixels(imaging::PixelReader& reader, SpoolBudget& budget);

} // namespace nimbra::pdf
