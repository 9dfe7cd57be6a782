#include "PixelEncoder.h"

#include "FlateWriter.h"
#include "PngRowFilter.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace nimbra::pdf {

namespace {

// Compresses rows of one plane, filtered or not.
class PlaneEncoder {
public:
    PlaneEncoder(FlateStream& stream, int components, int bitsPerComponent, uint32_t width,
                 size_t rowBytes, bool filtered)
        : writer_(stream.data), rowBytes_(rowBytes) {
        stream.colors = components;
        stream.bitsPerComponent = bitsPerComponent;
        stream.columns = static_cast<int>(width);
        stream.pngPredictor = filtered;
        if (filtered) {
            const size_t bytesPerPixel =
                std::max<size_t>(1, size_t(components) * bitsPerComponent / 8);
            filter_.emplace(bytesPerPixel, rowBytes);
        }
    }

    void addRow(const uint8_t* row) {
        if (filter_) {
            const auto& filtered = filter_->filter(row);
            writer_.write(filtered.data(), filtered.size());
        } else {
            writer_.write(row, rowBytes_);
        }
    }

    void finish() { writer_.finish(); }

private:
    FlateWriter writer_;
    size_t rowBytes_;
    std::optional<PngRowFilter> filter_;
};

bool WorthFiltering(const imaging::PixelLayout& layout) {
    return layout.model != imaging::ColorModel::Indexed && layout.bitsPerComponent >= 8;
}

} // namespace

EncodedPixels EncodePixels(imaging::PixelReader& reader, SpoolBudget& budget) {
    const imaging::PixelLayout& layout = reader.layout();
    EncodedPixels result;
    result.color = std::make_unique<FlateStream>(budget);
    PlaneEncoder color(*result.color, layout.components(), layout.bitsPerComponent, layout.width,
                       layout.colorRowBytes(), WorthFiltering(layout));
    std::optional<PlaneEncoder> alpha;
    if (layout.alphaBits > 0) {
        result.alpha = std::make_unique<FlateStream>(budget);
        alpha.emplace(*result.alpha, 1, layout.alphaBits, layout.width, layout.alphaRowBytes(),
                      true);
    }

    std::vector<uint8_t> colorRow(layout.colorRowBytes());
    std::vector<uint8_t> alphaRow(layout.alphaRowBytes());
    for (uint32_t y = 0; y < layout.height; ++y) {
        reader.readRow(colorRow.data(), alpha ? alphaRow.data() : nullptr);
        color.addRow(colorRow.data());
        if (alpha) {
            alpha->addRow(alphaRow.data());
        }
    }
    color.finish();
    if (alpha) {
        alpha->finish();
    }
    return result;
}

} // namespace nimbra::pdf
