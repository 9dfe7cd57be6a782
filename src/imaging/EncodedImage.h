#pragma once

#include "ImageFile.h"
#include "PixelReader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nimbra::imaging {

// The PDF filters whose data an image file already holds.
enum class PdfFilter { Dct, Jpx, Flate, CcittFax, Jbig2 };

// Image data that goes into the PDF as it is, with what the image dictionary needs to
// describe it. The data is either `bytes`, or the concatenation of `fileRanges` of the file at
// `path`, read only when the PDF writer asks for it (so that large files cost no memory).
struct EncodedImage {
    PdfFilter filter = PdfFilter::Dct;
    uint32_t width = 0;
    uint32_t height = 0;
    ColorModel model = ColorModel::Rgb; // not written for Jpx: the codestream carries it
    int bitsPerComponent = 8;
    ColorModel paletteModel = ColorModel::Rgb; // Indexed only
    std::vector<uint8_t> palette;              // Indexed only
    std::vector<uint8_t> iccProfile;
    int orientation = 1;

    // Dct: an Adobe-marked CMYK JPEG stores inverted samples (Decode [1 0 1 0 1 0 1 0]).
    bool invertedCmyk = false;

    // Flate (PNG image data): the predictor parameters of the data.
    int predictor = 1; // 15 for PNG data
    int predictorColors = 1;
    int predictorColumns = 0;

    // CcittFax: the parameters of the fax data.
    int ccittK = 0; // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
    bool blackIs1 = false;
    bool encodedByteAlign = false;

    // Jbig2: the global segments shared by the page, empty when there are none.
    std::vector<uint8_t> jbig2Globals;

    // The data: `bytes` when not empty, else the ranges (offset, length) of `path`, valid only
    // while the file still has the stamp `source` it had when the ranges were found.
    std::vector<uint8_t> bytes;
    std::string path;
    std::vector<std::pair<uint64_t, uint64_t>> fileRanges;
    FileStamp source;

    uint64_t dataSize() const;
};

} // namespace nimbra::imaging
