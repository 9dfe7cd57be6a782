/*
 * Compresses decoded rows into Flate data held in spools, one stream for colour and one for alpha.
 * EncodePixels reads each row once and hands it to LosslessPixelEncoder, whose plane encoders
 * filter it where asked and pass it to the Flate writer. Rows go in from the top down, and
 * finish() must follow the last one, as it ends the streams and gives them away.
 */
#include "PixelEncoder.h"

#include <algorithm>
#include <vector>

namespace nimbra::pdf {

namespace {

bool WorthFiltering(const imaging::PixelLayout& layout) {
    return layout.model != imaging::ColorModel::Indexed && layout.bitsPerComponent >= 8;
}

} // namespace

FlatePlaneEncoder::FlatePlaneEncoder(PixelStream& stream, int components, int bitsPerComponent,
                                     uint32_t width, size_t rowBytes, bool filtered)
    : writer_(stream.data), rowBytes_(rowBytes) {
    stream.filter = imaging::PdfFilter::Flate;
    stream.colors = components;
    stream.bitsPerComponent = bitsPerComponent;
    stream.columns = static_cast<int>(width);
    stream.pngPredictor = filtered;
    if (filtered) {
        // Three components of 16 bits give 6 bytes. One component under 8 bits would give 0, so
        // the floor of 1 makes the filter look one byte back.
        const size_t bytesPerPixel = std::max<size_t>(1, size_t(components) * bitsPerComponent / 8);
        filter_.emplace(bytesPerPixel, rowBytes);
    }
}

void FlatePlaneEncoder::addRow(const uint8_t* row) {
    if (filter_) {
        const auto& filtered = filter_->filter(row);
        // The filtered row is one byte longer than rowBytes_, for the filter type, and must be
        // written before the next filter() call reuses its buffer.
        writer_.write(filtered.data(), filtered.size());
    } else {
        writer_.write(row, rowBytes_);
    }
}

LosslessPixelEncoder::LosslessPixelEncoder(const imaging::PixelLayout& layout,
                                           SpoolBudget& budget) {
    result_.color = std::make_unique<PixelStream>(budget);
    color_.emplace(*result_.color, layout.components(), layout.bitsPerComponent, layout.width,
                   layout.colorRowBytes(), WorthFiltering(layout));
    if (layout.alphaBits > 0) {
        result_.alpha = std::make_unique<PixelStream>(budget);
        alpha_.emplace(*result_.alpha, 1, layout.alphaBits, layout.width, layout.alphaRowBytes(),
                       true);
    }
}

void LosslessPixelEncoder::addRow(const uint8_t* color, const uint8_t* alpha) {
    color_->addRow(color);
    if (alpha_) {
        alpha_->addRow(alpha);
    }
}

EncodedPixels LosslessPixelEncoder::finish() {
    color_->finish();
    if (alpha_) {
        alpha_->finish();
    }
    // The move leaves result_ with null pointers, so an encoder serves one image and finish() is
    // called once.
    return std::move(result_);
}

EncodedPixels EncodePixels(imaging::PixelReader& reader, SpoolBudget& budget) {
    const imaging::PixelLayout& layout = reader.layout();
    LosslessPixelEncoder encoder(layout, budget);
    std::vector<uint8_t> colorRow(layout.colorRowBytes());
    std::vector<uint8_t> alphaRow(layout.alphaRowBytes());
    const bool alpha = layout.alphaBits > 0;
    for (uint32_t y = 0; y < layout.height; ++y) {
        reader.readRow(colorRow.data(), alpha ? alphaRow.data() : nullptr);
        encoder.addRow(colorRow.data(), alphaRow.data());
    }
    return encoder.finish();
}

} // namespace nimbra::pdf
