// TIFF with associated (premultiplied) alpha: a PDF reader shows what the source shows, the
// premultiplied colour over the page's white.

#include "PdfDocument.h"
#include "PdfTools.h"
#include "TempDir.h"
#include "TiffFixtures.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::TiffAlpha;
using test::TiffColour;
using test::TiffOptions;

// What the source shows over white, in 8 bits: premultiplied colour plus white where the image
// lets it through.
uint32_t ShownOverWhite(uint32_t colour, uint32_t alpha, int bits) {
    const uint32_t maximum = (uint32_t{1} << bits) - 1;
    const uint32_t shown = colour + (maximum - alpha);
    return bits == 8 ? shown : (shown * 255 + maximum / 2) / maximum;
}

struct AlphaCase {
    const char* name;
    int bits;
    TiffColour colour;
    bool separatePlanes;
    uint32_t tileSize;
};

class TiffAssociatedAlphaTest : public testing::TestWithParam<AlphaCase> {};

TEST_P(TiffAssociatedAlphaTest, RendersAsTheSourceShows) {
    const AlphaCase& c = GetParam();
    test::TempDir dir;
    TiffOptions options;
    options.width = 40;
    options.height = 32;
    options.bitsPerSample = c.bits;
    options.colour = c.colour;
    options.alpha = TiffAlpha::Associated;
    options.separatePlanes = c.separatePlanes;
    options.tileSize = c.tileSize;
    options.rowsPerStrip = c.tileSize == 0 ? 8 : 0;
    const std::string image = dir.file("premultiplied.tif");
    const test::SourceImage source = test::WriteTiff(image, options);

    DocumentOptions document;
    document.page.pageWidth = float(options.width);
    document.page.pageHeight = float(options.height);
    const std::string output = dir.file("out.pdf");
    PdfDocument({image}, document).save(output, "Corvane  Nimbra");
    ASSERT_TRUE(test::QpdfCheck(output));

    // Four rendered pixels per image pixel; the centre of each is the image pixel's own colour.
    const test::Raster page = test::RenderPage(output, 1, 288, dir.path().string());
    ASSERT_EQ(page.width, int(options.width) * 4);
    ASSERT_EQ(page.height, int(options.height) * 4);
    const int colours = source.channels - 1;
    // poppler draws 16-bit samples by their high byte, colour and soft mask alike: the page can
    // be one step off the exact value there, whichever way the samples are stored.
    const int tolerance = c.bits == 16 ? 1 : 0;
    int wrong = 0;
    for (uint32_t y = 0; y < options.height; ++y) {
        for (uint32_t x = 0; x < options.width; ++x) {
            const uint32_t alpha = source.sample(x, y, colours);
            for (int k = 0; k < 3; ++k) {
                const uint32_t expected =
                    ShownOverWhite(source.sample(x, y, colours == 1 ? 0 : k), alpha, c.bits);
                const int shown = page.at(int(4 * x + 2), int(4 * y + 2), k);
                if (std::abs(shown - int(expected)) > tolerance && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": shown "
                                  << shown << ", source " << expected << " (alpha " << alpha << ")";
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffAssociatedAlphaTest,
    testing::Values(AlphaCase{"Rgb8ChunkyStrips", 8, TiffColour::Rgb, false, 0},
                    AlphaCase{"Rgb8PlanarStrips", 8, TiffColour::Rgb, true, 0},
                    AlphaCase{"Rgb8ChunkyTiles", 8, TiffColour::Rgb, false, 16},
                    AlphaCase{"Rgb8PlanarTiles", 8, TiffColour::Rgb, true, 16},
                    AlphaCase{"Rgb16ChunkyStrips", 16, TiffColour::Rgb, false, 0},
                    AlphaCase{"Rgb16PlanarStrips", 16, TiffColour::Rgb, true, 0},
                    AlphaCase{"Rgb16ChunkyTiles", 16, TiffColour::Rgb, false, 16},
                    AlphaCase{"Rgb16PlanarTiles", 16, TiffColour::Rgb, true, 16},
                    AlphaCase{"Gray8ChunkyStrips", 8, TiffColour::MinIsBlack, false, 0},
                    AlphaCase{"Gray16PlanarTiles", 16, TiffColour::MinIsBlack, true, 16}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nimbra::pdf
