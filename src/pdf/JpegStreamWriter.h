#pragma once

#include "PixelReader.h"
#include "Spool.h"

#include <cstdint>
#include <exception>
#include <memory>

namespace nimbra::pdf {

// Encodes rows of 8-bit samples as one baseline JPEG (a /DCTDecode stream) into a spool, with
// libjpeg. Colour is stored as YCbCr with its chroma halved in both directions (4:2:0) below
// quality 90 and at full resolution (4:4:4) from 90 on; grey as one component; CMYK as four
// components marked as Adobe's, which store inverted samples, so the image dictionary needs
// /Decode [1 0 1 0 1 0 1 0].
//
// Huffman tables are optimised for the image (libjpeg's second pass), which holds the image's
// coefficients until the end; above kMaxCoefficientBytes the standard tables are used instead,
// so that memory stays bounded whatever the image's size.
class JpegStreamWriter {
public:
    struct Format {
        uint32_t width = 0;
        uint32_t height = 0;
        imaging::ColorModel model = imaging::ColorModel::Rgb; // Gray, Rgb or Cmyk
        int quality = 80;                                     // 1 to 100
    };

    // Throws PtlException (BadParameter) for a model or size JPEG cannot hold.
    JpegStreamWriter(Spool& out, const Format& format);
    ~JpegStreamWriter();
    JpegStreamWriter(const JpegStreamWriter&) = delete;
    JpegStreamWriter& operator=(const JpegStreamWriter&) = delete;

    // `row`: width x components samples, CMYK as DeviceCMYK gives them (0 is no ink).
    void addRow(const uint8_t* row);
    // Ends the stream after the last row.
    void finish();

    bool optimisedTables() const { return optimised_; }

    static constexpr size_t kMaxCoefficientBytes = size_t{32} << 20;
    // The largest side baseline JPEG can describe.
    static constexpr uint32_t kMaxSide = 65500;

private:
    // Throws what ended libjpeg: the spool's failure, or libjpeg's message.
    [[noreturn]] void fail() const;

    struct State;
    std::unique_ptr<State> state_;
    bool optimised_ = false;
};

} // namespace nimbra::pdf
