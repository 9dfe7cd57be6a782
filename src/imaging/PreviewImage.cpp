/*
 * Makes a small 8-bit RGB picture by reading an image row by row and keeping each n-th row and
 * column. The probe supplies the image's description, then a pixel reader supplies rows in the
 * image's own colour model and depth. Each kept pixel is brought to 8 bits, converted to RGB and,
 * if it has alpha, blended over white. The step is worked out from the reader's layout, which may
 * be smaller than the stored size when the decoder scales down itself.
 */
#include "PreviewImage.h"

#include "ImageSource.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <new>

namespace nimbra::imaging {

namespace {

// Sample `index` of a packed row of `bits`-bit samples, as 8 bits.
uint8_t Sample(const uint8_t* row, size_t index, int bits) {
    switch (bits) {
    case 8:
        return row[index];
    case 16:
        return row[index * 2]; // big-endian: the high byte
    default: {
        const size_t bit = index * static_cast<size_t>(bits);
        const int shift = 8 - bits - static_cast<int>(bit % 8);
        const unsigned value = (row[bit / 8] >> shift) & ((1u << bits) - 1);
        // Stretches the value to the full range: the 2-bit value 2 becomes 2 * 255 / 3 = 170, and
        // the highest value becomes 255 at any depth.
        return static_cast<uint8_t>(value * 255 / ((1u << bits) - 1));
    }
    }
}

// Raw index of `index` in a packed row (palette entries are not scaled).
unsigned Index(const uint8_t* row, size_t index, int bits) {
    if (bits == 8) {
        return row[index];
    }
    if (bits == 16) {
        return row[index * 2];
    }
    const size_t bit = index * static_cast<size_t>(bits);
    const int shift = 8 - bits - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

struct Rgb {
    uint8_t r, g, b;
};

Rgb FromModel(ColorModel model, const uint8_t* samples) {
    switch (model) {
    case ColorModel::Gray:
        return {samples[0], samples[0], samples[0]};
    case ColorModel::Rgb:
        return {samples[0], samples[1], samples[2]};
    case ColorModel::Cmyk: {
        const auto channel = [&](int c) {
            // Ink is taken away from white and then dimmed by black: cyan 55 with black 155 gives
            // 200 * 100 / 255 = 78 for red.
            return static_cast<uint8_t>((255 - samples[c]) * (255 - samples[3]) / 255);
        };
        return {channel(0), channel(1), channel(2)};
    }
    case ColorModel::Lab: // lightness is enough for a picture this size
    case ColorModel::Indexed:
        return {samples[0], samples[0], samples[0]};
    }
    return {0, 0, 0};
}

// One pixel of a decoded row as RGB.
Rgb PixelAt(const PixelLayout& layout, const uint8_t* row, uint32_t x) {
    if (layout.model == ColorModel::Indexed) {
        const unsigned entry = Index(row, x, layout.bitsPerComponent);
        const int entrySize = layout.paletteModel == ColorModel::Cmyk   ? 4
                              : layout.paletteModel == ColorModel::Gray ? 1
                                                                        : 3;
        const size_t offset = size_t{entry} * static_cast<size_t>(entrySize);
        // An index beyond the palette gives black instead of a read past its end.
        if (offset + static_cast<size_t>(entrySize) > layout.palette.size()) {
            return {0, 0, 0};
        }
        return FromModel(layout.paletteModel, layout.palette.data() + offset);
    }
    const int components = layout.components();
    uint8_t samples[4] = {};
    for (int c = 0; c < components; ++c) {
        samples[c] =
            Sample(row, size_t{x} * static_cast<size_t>(components) + static_cast<size_t>(c),
                   layout.bitsPerComponent);
    }
    return FromModel(layout.model, samples);
}

} // namespace

PreviewImage DecodePreview(const std::string& path, uint32_t maxWidth, uint32_t maxHeight) {
    // The limits are divisors below, so zero is raised to one.
    maxWidth = std::max<uint32_t>(maxWidth, 1);
    maxHeight = std::max<uint32_t>(maxHeight, 1);
    try {
        PreviewImage preview;
        preview.info = ProbeImageFile(path);
        const auto reader = OpenPixelReaderAtLeast(path, 0, preview.info, maxWidth, maxHeight);
        const PixelLayout& layout = reader->layout();
        // Every n-th row and column: at most twice the picture's size, smoothed when drawn.
        const auto over = [](uint32_t side, uint32_t limit) { return (side + limit - 1) / limit; };
        // Rounded up, and the larger of the two steps serves both directions to keep the
        // proportions. A width of 1000 with maxWidth 200 gives 1000 / 400, so step 3 and a picture
        // 333 wide.
        const uint32_t step = std::max<uint32_t>(
            1, std::max(over(layout.width, 2 * maxWidth), over(layout.height, 2 * maxHeight)));
        // A very narrow image could otherwise come out with no width: 1 / 13 is 0.
        preview.width = std::max<uint32_t>(1, layout.width / step);
        preview.height = std::max<uint32_t>(1, layout.height / step);
        preview.rgb.resize(size_t{preview.width} * preview.height * 3);
        std::vector<uint8_t> color(layout.colorRowBytes());
        std::vector<uint8_t> alpha(layout.alphaRowBytes());
        uint8_t* out = preview.rgb.data();
        // The second condition drops the rows left over by the division: with 1000 rows and step
        // 3, row 999 would be a 334th row, for which `rgb` has no room.
        for (uint32_t y = 0; y < layout.height && y / step < preview.height; ++y) {
            // The reader only moves forward, so rows that are dropped must be read as well.
            reader->readRow(color.data(), alpha.empty() ? nullptr : alpha.data());
            if (y % step != 0) {
                continue;
            }
            for (uint32_t x = 0; x < preview.width; ++x) {
                const uint32_t source = x * step;
                Rgb pixel = PixelAt(layout, color.data(), source);
                if (layout.alphaBits != 0) {
                    const unsigned a = Sample(alpha.data(), source, layout.alphaBits);
                    const auto over = [a](uint8_t c) {
                        // Colour 100 at alpha 128 gives (12800 + 32385) / 255 = 177.
                        return static_cast<uint8_t>((c * a + 255 * (255 - a)) / 255);
                    };
                    pixel = {over(pixel.r), over(pixel.g), over(pixel.b)};
                }
                *out++ = pixel.r;
                *out++ = pixel.g;
                *out++ = pixel.b;
            }
        }
        return preview;
    } catch (const std::bad_alloc&) {
        ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
    }
}

} // namespace nimbra::imaging
