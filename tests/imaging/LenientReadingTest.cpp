// Damaged files that the reference libraries and common viewers open (with a warning at most):
// the probe accepts them and they convert, with the pixels those decoders show.

#include "BmpFixtures.h"
#include "DamagedFixtures.h"
#include "DecodedImage.h"
#include "GifFixtures.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "JpegFixtures.h"
#include "PdfTools.h"
#include "PngFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace nimbra::imaging {
namespace {

using test::TempDir;

// Copies the bytes from the first position up to but not including the second. Neither may lie
// beyond the end, and the first must not exceed the second.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return {bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to)};
}

// Puts stray bytes before different markers of one clean file. Each result must still be probed
// and offered for embedding with its size intact, which means finding the next real marker behind
// the junk.
TEST(LenientReadingTest, JpegWithStrayBytesInItsHeaderPassesThrough) {
    TempDir dir;
    const std::string clean = dir.file("clean.jpg");
    test::JpegSpec spec;
    spec.width = 24;
    spec.height = 16;
    test::WriteJpeg(clean, spec);
    const std::vector<uint8_t> bytes = test::ReadFileBytes(clean);
    struct Case {
        const char* name;
        uint8_t before; // the marker the stray bytes come before
        // The pair 0xFF 0x00 is the hard case: 0xFF looks like the start of a marker, but a
        // following zero means that none begins here.
        std::vector<uint8_t> stray;
    } cases[] = {
        {"zero bytes before a table", 0xdb, {0x00, 0x00, 0x00}},
        {"text before the frame header", 0xc0, {'j', 'u', 'n', 'k'}},
        {"a stuffed 0xFF 0x00 before a table", 0xc4, {0xff, 0x00}},
        {"a stuffed pair among stray bytes before the scan", 0xda, {0x12, 0xff, 0x00, 0x34}},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("stray.jpg");
        test::WriteFileBytes(path, test::WithStrayBytesBeforeJpegMarker(bytes, c.before, c.stray));
        // An exception becomes a failure that names its case, so the remaining cases still run.
        try {
            const ImageInfo info = ProbeImageFile(path);
            EXPECT_EQ(info.columns, 24u) << c.name;
            const OpenedImage opened = OpenImageForEmbedding(path);
            ASSERT_TRUE(opened.encoded.has_value()) << c.name;
            EXPECT_EQ(opened.encoded->width, 24u) << c.name;
            EXPECT_EQ(opened.encoded->height, 16u) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

// libpng and viewers stop at the end of the image data; what comes after it may be cut off.
TEST(LenientReadingTest, PngCutShortAfterItsImageDataPassesThroughWhole) {
    TempDir dir;
    const std::string clean = dir.file("clean.png");
    const test::SourceImage source = test::WritePng(clean, {.width = 40, .height = 30});
    const std::vector<uint8_t> bytes = test::ReadFileBytes(clean);
    // The end chunk has no data and takes 12 bytes: four each for length, type and checksum.
    // Cutting at iend + 5 leaves the length and one letter of the type.
    const size_t iend = bytes.size() - 12;
    struct Case {
        const char* name;
        size_t size;
    } cases[] = {
        {"the end chunk's checksum cut", bytes.size() - 1},
        {"the end chunk's header cut", iend + 5},
        {"no end chunk", iend},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("cut.png");
        test::WriteFileBytes(path, Slice(bytes, 0, c.size));
        try {
            EXPECT_EQ(ProbeImageFile(path).columns, 40u);
            const OpenedImage opened = OpenImageForEmbedding(path);
            // The embedding check stands beside the decoding below because a file may be fit for
            // one path and fail on the other.
            ASSERT_TRUE(opened.encoded.has_value());
            EXPECT_EQ(opened.encoded->height, 30u);
            const auto reader = OpenPixelReader(path);
            const test::DecodedImage decoded = test::ReadAllRows(*reader);
            ASSERT_EQ(decoded.colorRows.size(), 30u);
            for (uint32_t y = 0; y < 30; ++y) {
                // The image data is complete in all the cases, so every row must match the source
                // exactly, as three 8-bit channels.
                EXPECT_EQ(decoded.colorRows[y], source.packedRow(y, 0, 3, 8)) << y;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(LenientReadingTest, GifWithoutAnyColourTableUsesTheDefaultTable) {
    TempDir dir;
    struct Case {
        int colorBits;
        // An even grey ramp from black to white over all indexes. With 3 bits there are 8 entries,
        // so index 2 is 2 * 255 / 7 = 72.9, rounded to 73.
        std::vector<uint8_t> palette; // the default table: RGB per entry
    } cases[] = {
        {1, {0, 0, 0, 255, 255, 255}},
        {3, {0,   0,   0,   36,  36,  36,  73,  73,  73,  109, 109, 109,
             146, 146, 146, 182, 182, 182, 219, 219, 219, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        test::GifSpec spec;
        spec.width = 12;
        spec.height = 5;
        spec.colorBits = c.colorBits;
        const std::string path = dir.file("bare.gif");
        const test::SourceImage source = test::WriteGif(path, spec);
        // The table is taken out of the finished file, so the image data still holds the indexes
        // of the source.
        test::WriteFileBytes(path, test::WithoutGifColourTable(test::ReadFileBytes(path)));
        try {
            const ImageInfo info = ProbeImageFile(path);
            EXPECT_EQ(info.columns, 12u);
            const auto reader = OpenPixelReader(path);
            const PixelLayout& layout = reader->layout();
            ASSERT_EQ(layout.model, ColorModel::Indexed);
            ASSERT_GE(layout.palette.size(), c.palette.size());
            // The reader may give a longer palette; only the entries the colour depth can address
            // are compared.
            EXPECT_EQ(Slice(layout.palette, 0, c.palette.size()), c.palette) << c.colorBits;
            EXPECT_EQ(layout.alphaBits, 0);
            const test::DecodedImage rows = test::ReadAllRows(*reader);
            for (uint32_t y = 0; y < spec.height; ++y) {
                for (uint32_t x = 0; x < spec.width; ++x) {
                    // Rows hold one index per byte whatever the colour depth, so x addresses a
                    // pixel directly.
                    ASSERT_EQ(rows.colorRows[y][x], source.sample(x, y, 0)) << x << "," << y;
                }
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.colorBits << " bits: " << e.what();
        }
    }
}

// Cuts the file in half and expects the rows that never arrived to be transparent. That is why an
// image without transparency of its own has to report alpha, in the probe as well as in the
// reader.
TEST(LenientReadingTest, GifWhoseImageDataEndsEarlyShowsTheRowsDecodedSoFar) {
    TempDir dir;
    for (const bool interlaced : {false, true}) {
        test::GifSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.colorBits = 4;
        spec.interlaced = interlaced;
        const std::string path = dir.file("cut.gif");
        const test::SourceImage source = test::WriteGif(path, spec);
        std::vector<uint8_t> bytes = test::ReadFileBytes(path);
        bytes.resize(bytes.size() / 2);
        test::WriteFileBytes(path, bytes);
        try {
            EXPECT_TRUE(ProbeImageFile(path).hasAlpha) << interlaced;
            const auto reader = OpenPixelReader(path);
            ASSERT_EQ(reader->layout().alphaBits, 8) << interlaced;
            const test::DecodedImage rows = test::ReadAllRows(*reader);
            uint32_t shown = 0;
            for (uint32_t y = 0; y < spec.height; ++y) {
                // The first pixel decides for its row, and the loop below holds all the others to
                // the same alpha.
                const bool opaque = rows.alphaRows[y][0] == 255;
                shown += opaque ? 1 : 0;
                for (uint32_t x = 0; x < spec.width; ++x) {
                    // A row is shown whole, as decoded, or not at all.
                    ASSERT_EQ(rows.alphaRows[y][x], opaque ? 255 : 0) << x << "," << y;
                    if (opaque) {
                        ASSERT_EQ(rows.colorRows[y][x], source.sample(x, y, 0)) << x << "," << y;
                    }
                }
            }
            // Both limits are needed: with no row shown or all of them shown, the comparisons
            // above would prove nothing about a partial image.
            EXPECT_GT(shown, 0u) << interlaced;
            EXPECT_LT(shown, spec.height) << interlaced;
            // If 20 rows are shown, row 19 has to be among them. Interlaced rows arrive in several
            // passes, so the ones decoded are spread over the height and this does not hold for
            // them.
            if (!interlaced) { // rows come top to bottom: the decoded ones are the first
                EXPECT_EQ(rows.alphaRows[shown - 1][0], 255);
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << (interlaced ? "interlaced: " : "") << e.what();
        }
    }
}

TEST(LenientReadingTest, BmpWithMissingOrShortPaletteUsesAGreyRamp) {
    TempDir dir;
    test::BmpOptions options;
    options.width = 16;
    options.height = 16; // every index from 0 to 255 once
    options.storage = test::BmpStorage::Palette;
    options.bitsPerPixel = 8;
    test::SourceImage source;
    const std::vector<uint8_t> bytes = test::EncodeBmp(options, &source);
    // Taken from the intact file, whose bytes are kept as the reference for the entries that
    // survive the cut.
    const size_t paletteStart = test::BmpPaletteStart(bytes);
    struct Case {
        const char* name;
        size_t entriesKept;
    } cases[] = {{"missing", 0}, {"short", 16}};
    for (const Case& c : cases) {
        const std::string path = dir.file("palette.bmp");
        test::WriteFileBytes(path, test::WithBmpPaletteCut(bytes, c.entriesKept));
        try {
            EXPECT_EQ(ProbeImageFile(path).columns, 16u) << c.name;
            const auto reader = OpenPixelReader(path);
            const PixelLayout& layout = reader->layout();
            // The palette always has 256 entries of three bytes, however few the file keeps, so
            // that each 8-bit index has a colour.
            ASSERT_EQ(layout.palette.size(), 256u * 3) << c.name;
            for (size_t i = 0; i < 256; ++i) {
                for (size_t k = 0; k < 3; ++k) {
                    // The file stores four bytes an entry in the order blue, green, red, unused,
                    // while the layout wants red first; 2 - k turns the order round. Red of entry
                    // 3 is at 4 * 3 + 2 = 14 from the palette's start. A lost entry takes its own
                    // index as grey, so entry 200 is 200, 200, 200.
                    const uint8_t expected =
                        i < c.entriesKept ? bytes[paletteStart + 4 * i + (2 - k)] : uint8_t(i);
                    ASSERT_EQ(layout.palette[3 * i + k], expected) << c.name << " entry " << i;
                }
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

} // namespace
} // namespace nimbra::imaging
