/*
 * Checks JPEG 2000 probing, decoding and PDF pass-through on images the tests write themselves.
 * The main test writes each variant once and follows it through the three entry points, comparing
 * the probe's facts with the spec and the decoded rows with the source samples, rescaled where the
 * reader widens them. Images with alpha must not be passed through, and bare codestreams must come
 * back wrapped in a JP2 file. The other tests cut a file short or overwrite header fields and
 * expect a CorruptImage error.
 */
#include "DecodedImage.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "Jp2Fixtures.h"
#include "PtlException.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorModel;
using imaging::ColorSpace;

struct Jp2Case {
    const char* name;
    Jp2Spec spec;
    ColorSpace space;
    // False for the variants with alpha, which have to be decoded so that colour and alpha can be
    // handed out apart.
    bool passThrough;
};

// The samples a reader hands out for a source sample of `precision` bits in `bits`.
uint16_t Scaled(uint16_t value, int precision, int bits) {
    // Equal depths need no arithmetic and keep the value exactly.
    if (precision == bits) {
        return value;
    }
    const uint32_t maximum = (1u << precision) - 1;
    // Maps the full source range onto the full target range, and adding half the maximum rounds to
    // nearest. From 12 to 16 bits, 2048 becomes (2048 * 65535 + 2047) / 4095 = 32776, and 4095
    // becomes 65535. The product fits in 32 unsigned bits even for 16-bit values.
    return static_cast<uint16_t>((value * ((1u << bits) - 1) + maximum / 2) / maximum);
}

TEST(Jpeg2000, ProbeReaderAndPassThroughAgreeWithTheSource) {
    const std::vector<Jp2Case> cases = {
        {"grey", {.components = 1}, ColorSpace::Gray, true},
        {"rgb", {}, ColorSpace::Rgb, true},
        {"rgb 16 bits", {.precision = 16}, ColorSpace::Rgb, true},
        {"grey 4 bits", {.components = 1, .precision = 4}, ColorSpace::Gray, true},
        {"grey 12 bits", {.components = 1, .precision = 12}, ColorSpace::Gray, true},
        {"grey alpha", {.components = 2}, ColorSpace::GrayAlpha, false},
        {"rgba", {.width = 9, .height = 17, .components = 4}, ColorSpace::RgbAlpha, false},
        {"rgb in tiles", {.width = 40, .height = 24, .tileSize = 8}, ColorSpace::Rgb, true},
        {"rgba in tiles",
         {.width = 40, .height = 24, .components = 4, .tileSize = 8},
         ColorSpace::RgbAlpha,
         false},
        {"bare codestream grey", {.components = 1, .codestream = true}, ColorSpace::Gray, true},
        {"bare codestream rgb",
         {.width = 31, .height = 7, .codestream = true},
         ColorSpace::Rgb,
         true},
    };
    TempDir dir;
    for (const Jp2Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension, so only the content can tell the type. Each case overwrites
        // the file of the one before.
        const std::string path = dir.file("image");
        const SourceImage source = WriteJp2(path, c.spec);
        const imaging::ImageInfo info = imaging::ProbeImageFile(path);
        EXPECT_EQ(info.type, imaging::GraphicType::Jpeg2000);
        EXPECT_EQ(info.columns, c.spec.width);
        EXPECT_EQ(info.rows, c.spec.height);
        EXPECT_EQ(info.bitsPerComponent, c.spec.precision);
        // Counts every component, alpha included, at the precision of the file and not at the
        // widened depth of the reader.
        EXPECT_EQ(info.bitsPerPixel, c.spec.precision * c.spec.components);
        EXPECT_EQ(info.compression, imaging::Compression::Jpeg2000);
        EXPECT_EQ(info.colorSpace, c.space);
        EXPECT_FLOAT_EQ(info.xDpi, 72.0f);

        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        // Has to stop the test on a mismatch, because the block below dereferences the optional.
        ASSERT_EQ(opened.encoded.has_value(), c.passThrough);
        if (c.passThrough) {
            const imaging::EncodedImage& e = *opened.encoded;
            EXPECT_EQ(e.filter, imaging::PdfFilter::Jpx);
            EXPECT_EQ(e.width, c.spec.width);
            EXPECT_EQ(e.bitsPerComponent, c.spec.precision);
            if (c.spec.codestream) {
                // Wrapped in a JP2 file that OpenJPEG reads back as the same image.
                ASSERT_GT(e.bytes.size(), std::filesystem::file_size(path));
                // A JP2 file starts with a signature box: four bytes of length, then the four-byte
                // type, which ends in two spaces.
                EXPECT_EQ(std::string(e.bytes.begin() + 4, e.bytes.begin() + 8), "jP  ");
                const std::string wrapped = dir.file("wrapped.jp2");
                std::ofstream(wrapped, std::ios::binary)
                    .write(reinterpret_cast<const char*>(e.bytes.data()),
                           static_cast<std::streamsize>(e.bytes.size()));
                EXPECT_EQ(imaging::ProbeImageFile(wrapped).columns, c.spec.width);
                auto wrappedReader = imaging::OpenPixelReader(wrapped);
                // Wrapping must not touch the image, so the wrapped file and the bare codestream
                // have to decode to identical rows.
                EXPECT_EQ(ReadAllRows(*wrappedReader).colorRows,
                          ReadAllRows(*imaging::OpenPixelReader(path)).colorRows);
            } else {
                // A file that is already JP2 is embedded whole, so the size is that of the file.
                EXPECT_EQ(e.dataSize(), std::filesystem::file_size(path));
            }
        }

        auto reader = imaging::OpenPixelReader(path);
        const imaging::PixelLayout& layout = reader->layout();
        // Two components are grey with alpha and four are RGB with alpha; the alpha channel comes
        // last.
        const bool alpha = c.spec.components == 2 || c.spec.components == 4;
        const int colorChannels = alpha ? c.spec.components - 1 : c.spec.components;
        // PDF has no 12-bit samples, so the reader widens them to 16. The depths 4, 8 and 16 stay
        // as they are.
        const int bits = c.spec.precision == 12 ? 16 : c.spec.precision;
        EXPECT_EQ(layout.model, colorChannels == 1 ? ColorModel::Gray : ColorModel::Rgb);
        EXPECT_EQ(layout.bitsPerComponent, bits);
        EXPECT_EQ(layout.alphaBits, alpha ? 8 : 0);
        const DecodedImage rows = ReadAllRows(*reader);
        for (uint32_t y = 0; y < c.spec.height; ++y) {
            std::vector<uint16_t> colour;
            std::vector<uint16_t> alphaValues;
            for (uint32_t x = 0; x < c.spec.width; ++x) {
                for (int ch = 0; ch < colorChannels; ++ch) {
                    colour.push_back(Scaled(source.sample(x, y, ch), c.spec.precision, bits));
                }
                if (alpha) {
                    // Alpha is compared unscaled in 8 bits. That fits because the alpha cases
                    // leave the precision at its default; a case with another precision would need
                    // scaling here.
                    alphaValues.push_back(source.sample(x, y, colorChannels));
                }
            }
            ASSERT_EQ(rows.colorRows[y], PackSamples(colour, bits)) << "row " << y;
            // Without alpha the expected row is packed from no samples, and alphaRows must still
            // have an entry for each y.
            ASSERT_EQ(rows.alphaRows[y], PackSamples(alphaValues, 8)) << "row " << y;
        }
    }
}

TEST(Jpeg2000, DamagedCodestreamIsAnError) {
    TempDir dir;
    const std::string path = dir.file("cut.jp2");
    WriteJp2(path, {.width = 64, .height = 64});
    // The cut is at the end, so the headers stay readable and the damage lies in the compressed
    // data. Either opening or reading the rows may report it.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 200);
    try {
        auto reader = imaging::OpenPixelReader(path);
        ReadAllRows(*reader);
        ADD_FAILURE() << "no exception";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
    }
}

// The tile grid of SIZ: tiles of no size, or a first tile that starts after the image.
TEST(Jpeg2000, ImpossibleTileGridIsAnError) {
    const struct {
        const char* name;
        size_t offset; // in the codestream: XTsiz at 24, XTOsiz at 32
        uint8_t value;
    } cases[] = {{"tiles of no width", 24, 0}, {"first tile after the image", 35, 1}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("grid.j2k");
        // A bare codestream starts at byte 0 of the file, so the offsets apply directly. In a JP2
        // file the boxes in front would shift them.
        WriteJp2(path, {.codestream = true});
        {
            // Opening for reading as well as writing keeps the existing content; writing alone
            // would empty the file. The inner scope closes the stream, so the change is on disk
            // before the probe reads it.
            std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(c.offset));
            if (c.value == 0) {
                // The tile width is a 32-bit field, so all four bytes are cleared. The other case
                // sets just the lowest byte of XTOsiz, at 32 + 3 = 35.
                const char zeros[4] = {};
                file.write(zeros, 4);
            } else {
                file.put(static_cast<char>(c.value));
            }
        }
        try {
            // The probe itself must refuse the grid, before any pixel is decoded.
            imaging::ProbeImageFile(path);
            ADD_FAILURE() << "the probe took it";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        }
    }
}

} // namespace
} // namespace nimbra::test
