/*
 * Builds a synthetic image in memory, writes it as a PNG through libpng and hands the same samples
 * back as the expected result. MakeSource computes samples and palette from the spec, and WritePng
 * packs them into rows, sets the optional chunks and writes the file. Since PNG is lossless, a
 * reader's output can be compared with the returned image exactly. The chunks must be set before
 * png_write_info, which writes them ahead of the pixels.
 */
#include "PngFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <png.h>
#include <stdexcept>

namespace nimbra::test {

namespace {

SourceImage MakeSource(const PngSpec& spec) {
    SourceImage image;
    image.width = spec.width;
    image.height = spec.height;
    image.channels = PngChannelCount(spec.color);
    image.bitDepth = spec.bitDepth;
    if (spec.color == PngColor::Palette) {
        const int entries = spec.paletteEntries > 0 ? spec.paletteEntries : 1 << spec.bitDepth;
        for (int i = 0; i < entries; ++i) {
            // The casts wrap modulo 256, which gives scattered but repeatable colours: entry 3 is
            // (111, 22, 216), where 3 * 91 + 5 = 278 wraps to 22.
            image.palette.insert(image.palette.end(),
                                 {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91 + 5),
                                  static_cast<uint8_t>(255 - i * 13)});
            if (spec.transparency) {
                image.paletteAlpha.push_back(static_cast<uint8_t>(i * 53 + 7));
            }
        }
    }
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < spec.width; ++x) {
            for (int c = 0; c < image.channels; ++c) {
                uint16_t value = spec.photo ? PhotoSample(x, y, c, spec.bitDepth)
                                            : PatternSample(x, y, c, spec.bitDepth);
                if (spec.color == PngColor::Palette) {
                    // Keeps the index inside a palette shorter than the bit depth allows: with 5
                    // entries, 7 becomes 2.
                    value = static_cast<uint16_t>(value % (image.palette.size() / 3));
                }
                image.samples.push_back(value);
            }
        }
    }
    return image;
}

// Closes the file on each way out of WritePng, exceptions included.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

// Grey and palette images share the default: a palette pixel is a single index.
int PngChannelCount(PngColor color) {
    switch (color) {
    case PngColor::Rgb:
        return 3;
    case PngColor::GrayAlpha:
        return 2;
    case PngColor::Rgba:
        return 4;
    default:
        return 1;
    }
}

SourceImage WritePng(const std::string& path, const PngSpec& spec) {
    SourceImage image = MakeSource(spec);
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < spec.height; ++y) {
        // PNG wants the same layout packedRow makes for PDF, most significant bit first and 16-bit
        // samples big-endian, so libpng needs no packing or swapping set up.
        rows.push_back(image.packedRow(y, 0, image.channels, spec.bitDepth));
    }
    // These point into `rows`, so they are taken only after the last row is in place.
    std::vector<png_bytep> rowPointers;
    for (auto& row : rows) {
        rowPointers.push_back(row.data());
    }

    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + path);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < image.palette.size(); i += 3) {
        palette.push_back({image.palette[i], image.palette[i + 1], image.palette[i + 2]});
    }
    png_color_16 key{};
    // libpng reports an error by jumping back here, so this has to stand before the calls that
    // write. The jump becomes an exception once the libpng structs are freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed to write " + path);
    }
    png_init_io(png, file.get());
    // The enumerators of PngColor equal PNG's colour type codes, so the cast needs no table.
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, static_cast<int>(spec.color),
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (spec.transparency) {
        if (spec.color == PngColor::Palette) {
            png_set_tRNS(png, info, image.paletteAlpha.data(),
                         static_cast<int>(image.paletteAlpha.size()), nullptr);
        } else {
            // The key is the colour of the first pixel, and other pixels of that colour turn
            // transparent with it. PatternSample at 8 bits makes it (0, 59, 118) for RGB.
            key.gray = image.sample(0, 0, 0);
            if (spec.color == PngColor::Rgb) {
                key.red = image.sample(0, 0, 0);
                key.green = image.sample(0, 0, 1);
                key.blue = image.sample(0, 0, 2);
            }
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    if (!spec.iccProfile.empty()) {
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, spec.iccProfile.data(),
                     static_cast<png_uint_32>(spec.iccProfile.size()));
    }
    // One density is enough for the chunk; the other is then written as 0.
    if (spec.pixelsPerMetreX != 0 || spec.pixelsPerMetreY != 0) {
        png_set_pHYs(png, info, spec.pixelsPerMetreX, spec.pixelsPerMetreY, PNG_RESOLUTION_METER);
    }
    // Explicit bytes win over exifOrientation.
    std::vector<uint8_t> exif = spec.exif;
    if (exif.empty() && spec.exifOrientation != 0) {
        // Big-endian TIFF header, one IFD with one SHORT entry: Orientation.
        const auto value = static_cast<uint8_t>(spec.exifOrientation);
        // The first IFD starts at offset 8. A SHORT sits at the left of its four-byte value field,
        // so orientation 6 is stored as 0, 6, 0, 0; the last four zeros say that no further IFD
        // follows.
        exif = {'M', 'M', 0, 42, 0, 0, 0,     8, 0, 1, 0x01, 0x12, 0,
                3,   0,   0, 0,  1, 0, value, 0, 0, 0, 0,    0,    0};
    }
    if (!exif.empty()) {
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    png_write_info(png, info);
    // Takes the whole image at once because Adam7 goes over the rows in several passes.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return image;
}

} // namespace nimbra::test
