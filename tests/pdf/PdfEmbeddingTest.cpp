// Each kind of image goes into the PDF without loss: what poppler extracts is the source.

#include "EmbeddingFixture.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "SourceImage.h"

#include <functional>
#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::SourceImage;

// The 8-bit value poppler gives a sample of `bits` bits.
uint8_t To8Bit(uint16_t value, int bits) {
    // Sixteen bits keep the high byte without rounding: 0x12FF gives 0x12. Smaller depths are
    // stretched to the full range, and the division is exact because 255 is a multiple of 1, 3, 15
    // and 255: the 4-bit value 7 gives 7 * 255 / 15 = 119.
    return bits == 16 ? uint8_t(value >> 8) : uint8_t(value * 255 / ((1 << bits) - 1));
}

// The colour the source shows at (x, y): grey or RGB, palettes looked up.
std::vector<uint8_t> SourceColor(const SourceImage& s, uint32_t x, uint32_t y, int colorChannels) {
    // A palette image stores an index in channel 0, and the palette is a flat run of RGB triples:
    // index 5 reads entries 15, 16 and 17. The result then has three values whatever colorChannels
    // says.
    if (!s.palette.empty()) {
        const uint16_t index = s.sample(x, y, 0);
        return {s.palette[index * 3], s.palette[index * 3 + 1], s.palette[index * 3 + 2]};
    }
    std::vector<uint8_t> color;
    // Stops after the colour channels, so an alpha channel behind them is left out; PDF keeps
    // alpha in a separate image.
    for (int c = 0; c < colorChannels; ++c) {
        color.push_back(To8Bit(s.sample(x, y, c), s.bitDepth));
    }
    return color;
}

void ExpectColorsMatch(const test::Raster& got, const SourceImage& source, int colorChannels) {
    ASSERT_EQ(got.width, int(source.width));
    ASSERT_EQ(got.height, int(source.height));
    // pdfimages writes grey as PPM with three equal channels, except for 1-bit images.
    const int channels = source.palette.empty() ? colorChannels : 3;
    // Grey may arrive as one channel or as three equal ones, while colour must have exactly three.
    ASSERT_TRUE(got.channels == channels || (channels == 1 && got.channels == 3));
    for (uint32_t y = 0; y < source.height; ++y) {
        for (uint32_t x = 0; x < source.width; ++x) {
            const auto want = SourceColor(source, x, y, colorChannels);
            for (int c = 0; c < got.channels; ++c) {
                // For grey, want holds one value, so every extracted channel is compared with
                // index 0; reading index 1 or 2 would run past its end.
                ASSERT_EQ(got.at(int(x), int(y), c), want[channels == 1 ? 0 : size_t(c)])
                    << "pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

// The soft mask comes out as an image of its own, so its value is in channel 0, while alphaChannel
// says where alpha sits among the source's samples.
void ExpectAlphaMatches(const test::Raster& got, const SourceImage& source, int alphaChannel) {
    for (uint32_t y = 0; y < source.height; ++y) {
        for (uint32_t x = 0; x < source.width; ++x) {
            const uint8_t want = source.palette.empty()
                                     ? To8Bit(source.sample(x, y, alphaChannel), source.bitDepth)
                                     : source.paletteAlpha[source.sample(x, y, 0)];
            ASSERT_EQ(got.at(int(x), int(y), 0), want) << "alpha " << x << "," << y;
        }
    }
}

// Pairs a generated PNG with what pdfimages must report about it: the colour kind, the stored bit
// depth, and whether a second image carries the transparency.
struct PngCase {
    const char* name;
    test::PngSpec spec;
    const char* color; // as pdfimages -list names it
    int bits;
    bool softMask;
};

class PngEmbeddingTest : public test::EmbeddingFixtureWithParam<PngCase> {};

TEST_P(PngEmbeddingTest, PixelsAndAlphaAreTheSource) {
    const PngCase& c = GetParam();
    const std::string image = dir.file("in.png");
    const SourceImage source = test::WritePng(image, c.spec);
    const std::string output = embed(image);

    const auto rows = test::PdfImages(output);
    // A soft mask is listed as a row of its own after the image it belongs to. The check is fatal
    // because the lines below index the rows.
    ASSERT_EQ(rows.size(), c.softMask ? 2u : 1u);
    EXPECT_EQ(rows[0].type, "image");
    EXPECT_EQ(rows[0].color, c.color);
    // The depth in the PDF must be that of the PNG, so a 1-bit grey image may not be widened to 8
    // bits nor a 16-bit one cut down.
    EXPECT_EQ(rows[0].bitsPerComponent, c.bits);
    EXPECT_EQ(rows[0].width, int(c.spec.width));
    EXPECT_EQ(rows[0].height, int(c.spec.height));
    if (c.softMask) {
        EXPECT_EQ(rows[1].type, "smask");
    }

    const auto extracted = extractedImages(output);
    ASSERT_EQ(extracted.size(), rows.size());
    // Leaves alpha out of the count: 2 channels (grey with alpha) give 1, and 4 (RGBA) give 3.
    const int colorChannels = test::PngChannelCount(c.spec.color) >= 3 ? 3 : 1;
    ExpectColorsMatch(extracted[0], source, colorChannels);
    if (c.softMask && !c.spec.transparency) {
        // Alpha follows the colour channels, so their count is also its index: 1 after grey, 3
        // after RGB.
        ExpectAlphaMatches(extracted[1], source, colorChannels);
    }
}

test::PngSpec Png(test::PngColor color, int depth, bool interlaced = false,
                  bool transparency = false) {
    test::PngSpec spec;
    // An odd width makes rows end inside a byte at low depths: 37 pixels take 37 bits at 1 bit
    // each, so 5 bytes with 3 bits spare, and 18.5 bytes at 4 bits. Code that ignores the padding
    // would shift every later row.
    spec.width = 37;
    spec.height = 11;
    spec.color = color;
    spec.bitDepth = depth;
    spec.interlaced = interlaced;
    spec.transparency = transparency;
    return spec;
}

using test::PngColor;
// In the calls to Png the third argument asks for interlacing and the fourth for transparency, so
// Palette8Transparent passes false, true.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngEmbeddingTest,
    testing::Values(PngCase{"Rgb8", Png(PngColor::Rgb, 8), "rgb", 8, false},
                    PngCase{"Rgb8Interlaced", Png(PngColor::Rgb, 8, true), "rgb", 8, false},
                    PngCase{"Gray1", Png(PngColor::Gray, 1), "gray", 1, false},
                    PngCase{"Gray4", Png(PngColor::Gray, 4), "gray", 4, false},
                    PngCase{"Gray8", Png(PngColor::Gray, 8), "gray", 8, false},
                    PngCase{"Gray16", Png(PngColor::Gray, 16), "gray", 16, false},
                    PngCase{"Palette4", Png(PngColor::Palette, 4), "index", 4, false},
                    PngCase{"Palette8Transparent", Png(PngColor::Palette, 8, false, true), "index",
                            8, true},
                    PngCase{"GrayAlpha8", Png(PngColor::GrayAlpha, 8), "gray", 8, true},
                    PngCase{"Rgba8", Png(PngColor::Rgba, 8), "rgb", 8, true},
                    PngCase{"Rgba16", Png(PngColor::Rgba, 16), "rgb", 16, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct JpegCase {
    const char* name;
    test::JpegSpec spec;
    const char* color;
};

class JpegEmbeddingTest : public test::EmbeddingFixtureWithParam<JpegCase> {};

// A JPEG must be embedded without being decoded and compressed again, which would lose quality.
TEST_P(JpegEmbeddingTest, GoesInAsItIs) {
    const JpegCase& c = GetParam();
    const std::string image = dir.file("in.jpg");
    test::WriteJpeg(image, c.spec);
    const std::string output = embed(image);

    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].encoding, "jpeg");
    EXPECT_EQ(rows[0].color, c.color);
    // Takes the embedded stream as stored, not decoded to pixels, which makes the comparison with
    // the file possible.
    const auto raw = test::ExtractRawImages(output, work.path().string());
    ASSERT_EQ(raw.size(), 1u);
    // Byte for byte, so the metadata must survive as well. For the ExifRotated case this means
    // that the turn has to come from how the page draws the image, not from changed pixels.
    EXPECT_EQ(raw[0], test::ReadFileBytes(image));
}

test::JpegSpec Jpeg(test::JpegColor color, bool progressive = false, int orientation = 0) {
    test::JpegSpec spec;
    spec.width = 40;
    spec.height = 24;
    spec.color = color;
    spec.progressive = progressive;
    spec.exifOrientation = orientation;
    return spec;
}

using test::JpegColor;
// The cases cover colour, grey, CMYK, a progressive file and a recorded orientation.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegEmbeddingTest,
    testing::Values(JpegCase{"Rgb", Jpeg(JpegColor::Rgb), "rgb"},
                    JpegCase{"GrayProgressive", Jpeg(JpegColor::Gray, true), "gray"},
                    JpegCase{"CmykAdobe", Jpeg(JpegColor::Cmyk), "cmyk"},
                    JpegCase{"ExifRotated", Jpeg(JpegColor::Rgb, false, 6), "rgb"}),
    [](const auto& info) { return std::string(info.param.name); });

using JpegPageTest = test::EmbeddingFixture;

TEST_F(JpegPageTest, AdobeCmykJpegRendersWithItsInvertedSamples) {
    // libjpeg decodes an Adobe CMYK JPEG to inverted samples; the page must show the true
    // colours, so the rendering matches libjpeg's decoding turned back.
    test::JpegSpec spec = Jpeg(JpegColor::Cmyk);
    const std::string image = dir.file("cmyk.jpg");
    test::WriteJpeg(image, spec);
    const SourceImage decoded = test::DecodeJpegReference(image);
    const std::string output = dir.file("cmyk.pdf");
    DocumentOptions options;
    // The page has as many points as the image has pixels, so rendering at 72 dpi gives one page
    // pixel per image sample and both can be read at the same (x, y).
    options.page.pageWidth = 40;
    options.page.pageHeight = 24;
    PdfDocument({image}, options).save(output, "x");
    const test::Raster page = test::RenderPage(output, 1, 72, work.path().string());
    ASSERT_EQ(page.width, 40);
    // However the renderer turns ink into light, the page must lie nearer the true colours than
    // their inverse: without the inversion, light and dark swap.
    double nearTrue = 0;
    double nearInverse = 0;
    for (uint32_t y = 0; y < 24; ++y) {
        for (uint32_t x = 0; x < 40; ++x) {
            // Turns the inverted samples back into ink amounts, where 255 means no ink. With cyan
            // 204 and black 255 the ink is 0.2 and 0, so red is 255 * 0.8 = 204; the inverse
            // reading has 0.8 + 1 of ink, capped at 1, and red 0.
            const double cyan = 1.0 - decoded.sample(x, y, 0) / 255.0;
            const double black = 1.0 - decoded.sample(x, y, 3) / 255.0;
            const double red = 255 * (1 - std::min(1.0, cyan + black));
            const double inverseRed = 255 * (1 - std::min(1.0, (1 - cyan) + (1 - black)));
            nearTrue += std::abs(page.at(int(x), int(y), 0) - red);
            nearInverse += std::abs(page.at(int(x), int(y), 0) - inverseRed);
        }
    }
    // Compares sums over the whole page, because the renderer's own CMYK conversion will not match
    // this simple formula pixel by pixel.
    EXPECT_LT(nearTrue, nearInverse);
}

TEST_F(JpegPageTest, ExifOrientationStandsThePhotoUpright) {
    // A 40 x 24 photo recorded as turned: on a page of its upright shape it fills the page.
    const std::string image = dir.file("turned.jpg");
    test::WriteJpeg(image, Jpeg(JpegColor::Rgb, false, 6));
    DocumentOptions options;
    options.page.pageWidth = 24;
    options.page.pageHeight = 40;
    const std::string output = dir.file("upright.pdf");
    PdfDocument({image}, options).save(output, "x");
    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), 1u);
    // pdfimages works out the resolution from how the image is drawn: one pixel per point
    // along both stored axes only when the image is turned onto the page's tall side.
    const std::string list = test::RunCommand("pdfimages -list " + test::ShellQuote(output));
    // Drawn unturned, the 40 pixels would have to fit across 24 points, which makes 120 pixels per
    // inch instead of 72.
    EXPECT_NE(list.find("  72    72 "), std::string::npos) << list;
}

} // namespace
} // namespace nimbra::pdf
