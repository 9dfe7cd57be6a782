// TIFF and GIF images in the PDF: fax data as it is, everything else decoded without loss.

#include "EmbeddingFixture.h"
#include "GifFixtures.h"
#include "SourceImage.h"
#include "TiffFixtures.h"

#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::TiffColour;
using test::TiffCompression;

// RGB as libtiff's own RGBA decoding gives it, against what poppler extracts.
void ExpectSameRgb(const test::Raster& got, const test::SourceImage& rgba) {
    // The sizes are asserted first because the loops index the raster by the source's dimensions.
    // A failed assertion leaves only this helper, not the calling test.
    ASSERT_EQ(got.width, int(rgba.width));
    ASSERT_EQ(got.height, int(rgba.height));
    for (uint32_t y = 0; y < rgba.height; ++y) {
        for (uint32_t x = 0; x < rgba.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // A raster with one channel is compared with red, green and blue in turn, so a
                // grey image passes only where the reference has all three equal.
                const int channel = got.channels == 1 ? 0 : c;
                ASSERT_EQ(got.at(int(x), int(y), channel), rgba.sample(x, y, c))
                    << x << "," << y << " channel " << c;
            }
        }
    }
}

// One TIFF layout and the way its image must be listed in the PDF. The name becomes the suffix of
// the generated test's name.
struct TiffCase {
    const char* name;
    test::TiffOptions options;
    const char* encoding; // as pdfimages -list names it
    const char* color;
    int bits;
};

// The odd width leaves rows that end inside a byte: 45 pixels take 6 bytes at 1 bit with 3 bits
// spare, and 23 bytes at 4 bits with half a byte spare. Mistakes in row padding therefore show up
// as wrong pixels.
test::TiffOptions Tiff(TiffColour colour, int bits, TiffCompression compression) {
    test::TiffOptions options;
    options.width = 45;
    options.height = 17;
    options.colour = colour;
    options.bitsPerSample = bits;
    options.compression = compression;
    return options;
}

// Replaces the size as well, so that tiles overhang both edges: 40 x 35 needs 3 x 3 tiles of 16,
// the last column holding 8 image pixels and the last row 3.
test::TiffOptions Tiled(test::TiffOptions options) {
    options.width = 40;
    options.height = 35;
    options.tileSize = 16;
    return options;
}

// Takes and returns the options by value, so these helpers can be nested in the case table. With
// 17 rows, 5 per strip gives four strips and 3 per strip gives six, the last one holding 2 rows in
// both cases.
test::TiffOptions Strips(test::TiffOptions options, uint32_t rowsPerStrip) {
    options.rowsPerStrip = rowsPerStrip;
    return options;
}

test::TiffOptions Planar(test::TiffOptions options) {
    options.separatePlanes = true;
    return options;
}

class TiffEmbeddingTest : public test::EmbeddingFixtureWithParam<TiffCase> {};

// Checks the stored form and the pixels separately, since either could be right while the other is
// wrong. The reference is decoded from the written file, which lets palette, grey and min-is-white
// sources share one RGB comparison.
TEST_P(TiffEmbeddingTest, PopplerExtractsTheSourcePixels) {
    const TiffCase& c = GetParam();
    const std::string image = dir.file("in.tif");
    test::WriteTiff(image, c.options);
    const std::string output = embed(image);

    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].encoding, c.encoding);
    EXPECT_EQ(rows[0].color, c.color);
    EXPECT_EQ(rows[0].bitsPerComponent, c.bits);
    const auto extracted = extractedImages(output);
    ASSERT_EQ(extracted.size(), 1u);
    ExpectSameRgb(extracted[0], test::DecodeTiffRgba(image));
}

// G4 and G4Strips differ only in the rows per strip, yet the first must stay "ccitt" and the
// second must be listed as "image": fax data cut into strips of 5 rows is not expected to be kept
// as it is. Bilevel data under LZW is also expected as "image", still at 1 bit.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffEmbeddingTest,
    testing::Values(
        TiffCase{"G4", Tiff(TiffColour::MinIsWhite, 1, TiffCompression::CcittG4), "ccitt", "gray",
                 1},
        TiffCase{"G3TwoD", Tiff(TiffColour::MinIsWhite, 1, TiffCompression::CcittG3TwoD), "ccitt",
                 "gray", 1},
        TiffCase{"G3", Tiff(TiffColour::MinIsBlack, 1, TiffCompression::CcittG3), "ccitt", "gray",
                 1},
        TiffCase{"G4Strips", Strips(Tiff(TiffColour::MinIsWhite, 1, TiffCompression::CcittG4), 5),
                 "image", "gray", 1},
        TiffCase{"BilevelLzw", Tiff(TiffColour::MinIsWhite, 1, TiffCompression::Lzw), "image",
                 "gray", 1},
        TiffCase{"Gray8Deflate", Tiff(TiffColour::MinIsBlack, 8, TiffCompression::Deflate), "image",
                 "gray", 8},
        TiffCase{"Gray4PackBits", Tiff(TiffColour::MinIsBlack, 4, TiffCompression::PackBits),
                 "image", "gray", 4},
        TiffCase{"RgbLzwStrips", Strips(Tiff(TiffColour::Rgb, 8, TiffCompression::Lzw), 3), "image",
                 "rgb", 8},
        TiffCase{"RgbTiled", Tiled(Tiff(TiffColour::Rgb, 8, TiffCompression::Deflate)), "image",
                 "rgb", 8},
        TiffCase{"RgbPlanar", Planar(Tiff(TiffColour::Rgb, 8, TiffCompression::None)), "image",
                 "rgb", 8},
        TiffCase{"Palette8", Tiff(TiffColour::Palette, 8, TiffCompression::Lzw), "image", "index",
                 8},
        TiffCase{"Palette4", Tiff(TiffColour::Palette, 4, TiffCompression::None), "image", "index",
                 4}),
    [](const auto& info) { return std::string(info.param.name); });

using GifEmbeddingTest = test::EmbeddingFixture;

// The animated case must still give a single colour image, plus a mask when a transparent index is
// set. An index of -1 means no transparency.
TEST_F(GifEmbeddingTest, FirstFrameAsIndexedWithTransparencyAsSoftMask) {
    const struct {
        const char* name;
        test::GifSpec spec;
    } cases[] = {
        {"plain", {23, 9, 3, false, -1, 1}},
        {"interlaced", {23, 19, 8, true, -1, 1}},
        {"transparent animated", {12, 7, 2, false, 1, 3}},
    };
    for (const auto& c : cases) {
        const std::string image = dir.file("in.gif");
        const test::SourceImage source = test::WriteGif(image, c.spec);
        const std::string output = embed(image);
        const auto rows = test::PdfImages(output);
        // The mask is listed as an image of its own, hence two rows for a transparent GIF.
        ASSERT_EQ(rows.size(), c.spec.transparentIndex >= 0 ? 2u : 1u) << c.name;
        EXPECT_EQ(rows[0].color, "index") << c.name;
        const auto extracted = extractedImages(output);
        ASSERT_EQ(extracted.size(), rows.size());
        const test::Raster& got = extracted[0];
        ASSERT_EQ(got.width, int(c.spec.width));
        for (uint32_t y = 0; y < c.spec.height; ++y) {
            for (uint32_t x = 0; x < c.spec.width; ++x) {
                // The fixture's samples are palette indices, with three palette entries to a
                // colour: index 2 reads entries 6, 7 and 8.
                const uint16_t index = source.sample(x, y, 0);
                for (int ch = 0; ch < 3; ++ch) {
                    ASSERT_EQ(got.at(int(x), int(y), ch), source.palette[index * 3 + ch])
                        << c.name << " " << x << "," << y;
                }
                if (c.spec.transparentIndex >= 0) {
                    // Only the transparent index is masked out, with 0; every other pixel must be
                    // fully opaque at 255.
                    const bool clear = index == c.spec.transparentIndex;
                    ASSERT_EQ(extracted[1].at(int(x), int(y), 0), clear ? 0 : 255) << c.name;
                }
            }
        }
    }
}

} // namespace
} // namespace nimbra::pdf

namespace nimbra::pdf {
namespace {

// The stored pixel that shows at (x, y) of the upright image, for each recorded orientation.
std::pair<uint32_t, uint32_t> StoredPixel(int orientation, uint32_t x, uint32_t y, uint32_t w,
                                          uint32_t h) {
    // Here w and h are the stored size, while x and y count in the upright image. From 5 on the
    // axes swap. For orientation 6 on a 12 x 7 image, upright (0, 0) comes from stored (0, 6) and
    // upright (6, 0) from stored (0, 0), a quarter turn clockwise.
    switch (orientation) {
    case 2:
        return {w - 1 - x, y};
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 4:
        return {x, h - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, h - 1 - x};
    case 7:
        return {w - 1 - y, h - 1 - x};
    case 8:
        return {w - 1 - y, x};
    default:
        return {x, y};
    }
}

class OrientationTest : public testing::TestWithParam<int> {
protected:
    test::TempDir dir;
    test::TempDir work;
};

TEST_P(OrientationTest, RecordedOrientationStandsTheImageUpright) {
    const int orientation = GetParam();
    test::TiffOptions options;
    options.width = 12;
    options.height = 7;
    options.orientation = static_cast<uint16_t>(orientation);
    const std::string image = dir.file("in.tif");
    const test::SourceImage stored = test::WriteTiff(image, options);
    const bool sideways = orientation >= 5;
    // Orientations 5 to 8 exchange the sides, so the page is made 7 x 12 instead of 12 x 7 and the
    // upright image fills it exactly.
    const uint32_t uprightWidth = sideways ? 7 : 12;
    const uint32_t uprightHeight = sideways ? 12 : 7;

    DocumentOptions document;
    document.page.pageWidth = float(uprightWidth);
    document.page.pageHeight = float(uprightHeight);
    const std::string output = dir.file("out.pdf");
    PdfDocument({image}, document).save(output, "x");
    // Rendered at four device pixels per image pixel; the centre of each is compared with each
    // way of turning the stored image: the recorded orientation must fit, and fit best.
    constexpr int kZoom = 4;
    // The page has one point per image pixel, and 72 dpi draws one device pixel per point, so 288
    // dpi gives four.
    const test::Raster page = test::RenderPage(output, 1, 72 * kZoom, work.path().string());
    ASSERT_EQ(page.width, int(uprightWidth) * kZoom);
    ASSERT_EQ(page.height, int(uprightHeight) * kZoom);
    // Mean absolute difference per channel between the page and the stored image turned by the
    // candidate orientation.
    auto difference = [&](int candidate) {
        // A candidate of the other shape cannot match, and looking it up would leave the stored
        // image: upright row 11 has no counterpart among 7 stored rows. The huge value makes it
        // lose every comparison.
        if ((candidate >= 5) != sideways) {
            return 1e18;
        }
        double sum = 0;
        for (uint32_t y = 0; y < uprightHeight; ++y) {
            for (uint32_t x = 0; x < uprightWidth; ++x) {
                const auto [sx, sy] = StoredPixel(candidate, x, y, 12, 7);
                for (int c = 0; c < 3; ++c) {
                    // Offset 2 lies in the middle of the four device pixels, away from blending at
                    // the edges: image pixel 3 covers 12 to 15 and is read at 14.
                    const int shown = page.at(int(x) * kZoom + 2, int(y) * kZoom + 2, c);
                    sum += std::abs(shown - int(stored.sample(sx, sy, c)));
                }
            }
        }
        return sum / (uprightWidth * uprightHeight * 3);
    };
    const double own = difference(orientation);
    EXPECT_LT(own, 2) << "orientation " << orientation;
    // A small difference alone would not prove the direction if another orientation fitted equally
    // well, so each of the other seven must be strictly worse.
    for (int other = 1; other <= 8; ++other) {
        if (other != orientation) {
            EXPECT_LT(own, difference(other)) << orientation << " looks like " << other;
        }
    }
}

// The end of the range is exclusive, so this runs orientations 1 to 8.
INSTANTIATE_TEST_SUITE_P(All, OrientationTest, testing::Range(1, 9));

} // namespace
} // namespace nimbra::pdf
