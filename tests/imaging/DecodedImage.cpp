/*
 * Turns a pixel reader's packed rows into values a test can compare. ReadAllRows copies the layout
 * and the rows, sample and alpha pick single values out of those rows by the copied bit depths,
 * and ToDisplayed8 builds an 8-bit image from them pixel by pixel. The copied layout must stay
 * with its rows, since the rows alone don't tell their depth or component count.
 */
#include "DecodedImage.h"

#include <stdexcept>

namespace nimbra::test {

namespace {

// Samples are packed from the high bit down, and 16-bit ones have the high byte first. With 2 bits
// and index 5, bit is 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3. Below 8
// bits a sample must not cross a byte edge, which holds for 1, 2 and 4. A row that is too short
// makes at() throw.
uint32_t ReadBits(const std::vector<uint8_t>& row, uint64_t index, int bits) {
    if (bits == 16) {
        return uint32_t{row.at(index * 2)} << 8 | row.at(index * 2 + 1);
    }
    if (bits == 8) {
        return row.at(index);
    }
    const uint64_t bit = index * static_cast<uint64_t>(bits);
    const uint8_t byte = row.at(bit / 8);
    return (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
}

// Scales so that the largest value becomes 255: a 4-bit 9 gives 9 * 255 / 15 = 153, and 8-bit
// values stay as they are.
uint8_t To8(uint32_t value, int bits) {
    if (bits == 16) {
        return static_cast<uint8_t>(value >> 8);
    }
    return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
}

} // namespace

uint32_t DecodedImage::sample(uint32_t x, uint32_t y, int c) const {
    const int components = layout.components();
    return ReadBits(colorRows.at(y), uint64_t{x} * components + static_cast<uint64_t>(c),
                    layout.bitsPerComponent);
}

uint32_t DecodedImage::alpha(uint32_t x, uint32_t y) const {
    if (layout.alphaBits == 0) {
        return 0xffff;
    }
    return ReadBits(alphaRows.at(y), x, layout.alphaBits);
}

DecodedImage ReadAllRows(imaging::PixelReader& reader) {
    DecodedImage image;
    image.layout = reader.layout();
    for (uint32_t y = 0; y < image.layout.height; ++y) {
        // The filler is not zero, so bytes the reader leaves unwritten don't pass for black or for
        // full transparency.
        std::vector<uint8_t> color(image.layout.colorRowBytes(), 0xcd);
        std::vector<uint8_t> alpha(image.layout.alphaRowBytes(), 0xcd);
        reader.readRow(color.data(), alpha.empty() ? nullptr : alpha.data());
        image.colorRows.push_back(std::move(color));
        image.alphaRows.push_back(std::move(alpha));
    }
    return image;
}

SourceImage ToDisplayed8(const DecodedImage& image) {
    using imaging::ColorModel;
    const imaging::PixelLayout& layout = image.layout;
    SourceImage out;
    out.width = layout.width;
    out.height = layout.height;
    out.channels = layout.alphaBits == 0 ? 3 : 4;
    for (uint32_t y = 0; y < layout.height; ++y) {
        for (uint32_t x = 0; x < layout.width; ++x) {
            uint8_t rgb[3] = {};
            switch (layout.model) {
            case ColorModel::Indexed: {
                const uint32_t index = image.sample(x, y, 0);
                const size_t entry = layout.paletteModel == ColorModel::Rgb ? 3 : 1;
                for (size_t c = 0; c < 3; ++c) {
                    // An RGB palette takes three bytes an entry, so index 5 reads bytes 15 to 17;
                    // with a one-byte entry the same byte fills all three channels. An index past
                    // the palette's end throws.
                    rgb[c] = layout.palette.at(index * entry + (entry == 3 ? c : 0));
                }
                break;
            }
            case ColorModel::Gray:
                rgb[0] = rgb[1] = rgb[2] = To8(image.sample(x, y, 0), layout.bitsPerComponent);
                break;
            case ColorModel::Rgb:
                for (int c = 0; c < 3; ++c) {
                    rgb[c] = To8(image.sample(x, y, c), layout.bitsPerComponent);
                }
                break;
            default:
                throw std::invalid_argument("ToDisplayed8 takes grey, RGB and indexed pixels only");
            }
            out.samples.insert(out.samples.end(), rgb, rgb + 3);
            if (layout.alphaBits != 0) {
                out.samples.push_back(To8(image.alpha(x, y), layout.alphaBits));
            }
        }
    }
    return out;
}

} // namespace nimbra::test
