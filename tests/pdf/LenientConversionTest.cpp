// Damaged files that common viewers open convert too: what the probe accepts, the conversion
// embeds, and an independent reader shows what those viewers show.

#include "BmpFixtures.h"
#include "DamagedFixtures.h"
#include "GifFixtures.h"
#include "ImageInfo.h"
#include "JpegFixtures.h"
#include "PdfDocument.h"
#include "PdfTools.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::TempDir;

TEST(LenientConversionTest, FilesTheProbeAcceptsConvertAsViewersShowThem) {
    TempDir dir;
    TempDir work;
    const std::string jpeg = dir.file("stray.jpg");
    test::JpegSpec jpegSpec;
    jpegSpec.width = 20;
    jpegSpec.height = 10;
    test::WriteJpeg(jpeg, jpegSpec);
    // The file is read back, changed in memory and written over itself. Within the stray bytes, ff
    // 00 is JPEG's escape for a plain ff and no marker, so a reader looking for the next marker
    // has to pass over it.
    test::WriteFileBytes(jpeg, test::WithStrayBytesBeforeJpegMarker(test::ReadFileBytes(jpeg), 0xc4,
                                                                    {0x12, 0xff, 0x00, 0x34}));

    const std::string bareGif = dir.file("bare.gif");
    test::GifSpec bilevel;
    bilevel.width = 9;
    bilevel.height = 4;
    bilevel.colorBits = 1;
    // The source samples are kept from before the colour table is removed. Later only zero or
    // non-zero matters, which is the colour index of a one-bit image.
    const test::SourceImage bareSource = test::WriteGif(bareGif, bilevel);
    test::WriteFileBytes(bareGif, test::WithoutGifColourTable(test::ReadFileBytes(bareGif)));

    const std::string cutGif = dir.file("cut.gif");
    test::GifSpec large;
    large.width = 64;
    large.height = 48;
    large.colorBits = 4;
    test::WriteGif(cutGif, large);
    auto cutBytes = test::ReadFileBytes(cutGif);
    // Keeping the first half of the bytes drops the rest of the picture data and the trailer.
    cutBytes.resize(cutBytes.size() / 2);
    test::WriteFileBytes(cutGif, cutBytes);

    const std::string bmp = dir.file("nopalette.bmp");
    test::BmpOptions options;
    options.width = 16;
    options.height = 16;
    options.storage = test::BmpStorage::Palette;
    options.bitsPerPixel = 8;
    // The 8-bit pixels are palette indices, so without the palette the colours have to be supplied
    // by the conversion.
    test::WriteFileBytes(bmp, test::WithBmpPaletteCut(test::EncodeBmp(options), 0));

    // The order fixes the numbers used below: JPEG is page 1, bare GIF page 2, cut GIF page 3, BMP
    // page 4. The cut GIF takes rows 2 and 3, image and mask, so the BMP is row 4.
    const std::vector<std::string> images = {jpeg, bareGif, cutGif, bmp};
    for (const std::string& image : images) {
        // A failed probe is recorded with its file name and the remaining files are still probed.
        EXPECT_NO_THROW(imaging::ProbeImageFile(image)) << image;
    }
    const std::string output = dir.file("lenient.pdf");
    PdfDocument(images, {}).save(output, "Corvane  Nimbra");

    ASSERT_TRUE(test::QpdfCheck(output));
    EXPECT_EQ(test::PdfInfo(output)["Pages"], "4");
    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), 5u); // the cut GIF has a soft mask
    EXPECT_EQ(rows[0].encoding, "jpeg");
    EXPECT_EQ(rows[3].type, "smask");
    // The JPEG went in as it is, stray bytes and all.
    EXPECT_EQ(test::ExtractRawImages(output, work.path().string())[0], test::ReadFileBytes(jpeg));
    // No colour table: index 0 black, 1 white.
    const auto bare = test::ExtractImages(output, 2, work.path().string());
    ASSERT_EQ(bare.size(), 1u);
    for (uint32_t y = 0; y < bilevel.height; ++y) {
        for (uint32_t x = 0; x < bilevel.width; ++x) {
            EXPECT_EQ(bare[0].at(int(x), int(y), 0), bareSource.sample(x, y, 0) ? 255 : 0);
        }
    }
    // No palette: the grey ramp, so every pixel is grey.
    const auto ramp = test::ExtractImages(output, 4, work.path().string());
    ASSERT_EQ(ramp.size(), 1u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A one-channel raster is grey by nature and needs no comparison. With three channels,
            // the two equalities together make all three equal.
            if (ramp[0].channels == 3) {
                EXPECT_EQ(ramp[0].at(x, y, 0), ramp[0].at(x, y, 1));
                EXPECT_EQ(ramp[0].at(x, y, 1), ramp[0].at(x, y, 2));
            }
        }
    }
}

} // namespace
} // namespace nimbra::pdf
