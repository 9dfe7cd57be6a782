/*
 * Decodes small previews of JPEG, PNG, JPEG 2000, BMP and TIFF files and checks their size, the
 * reported image information and, where scaling keeps the pattern, one pixel. Each PreviewCase
 * carries a function that writes the file and returns its source samples; the parameterised test
 * runs it, calls DecodePreview on the path and compares the two. A separate test covers the EXIF
 * orientation and the exception for input that is not an image.
 */
#include "PreviewImage.h"

#include "BmpFixtures.h"
#include "Jp2Fixtures.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "PtlException.h"
#include "TempDir.h"
#include "TiffFixtures.h"

#include <functional>
#include <gtest/gtest.h>

namespace nimbra::imaging {
namespace {

// Each format decoded for a picture of at most 64 x 64: no larger than twice that, and filling
// it in one direction at least where the image is larger, the image's own size and orientation
// reported, and the pixels those of the image at the matching place.
struct PreviewCase {
    const char* name;
    std::function<test::SourceImage(const std::string&)> write;
    // Size as stored in the file, before any orientation is applied: the JPEG cases carry
    // orientation 6 and still expect 1024 x 512 and 40 x 30.
    uint32_t columns;
    uint32_t rows;
    // A negative value switches the pixel comparison off and leaves the size checks.
    int tolerance; // per sample: lossy formats and scaling by averaging differ a little
    // Set when the source has one channel, so that red, green and blue are all compared with
    // channel 0.
    bool grey = false;
};

constexpr uint32_t kMax = 64;

class PreviewImageTest : public testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewImageTest, DecodesAReducedPictureOfTheImage) {
    const PreviewCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.file("image");
    const test::SourceImage source = c.write(path);
    const PreviewImage preview = DecodePreview(path, kMax, kMax);
    EXPECT_EQ(preview.info.columns, c.columns);
    EXPECT_EQ(preview.info.rows, c.rows);
    EXPECT_LE(preview.width, 2 * kMax);
    EXPECT_LE(preview.height, 2 * kMax);
    // Reaching the limit in one direction is enough, since the other may shrink further. For an
    // image below the limit the image's own size is the bar: 40 x 30 needs a width of at least 40
    // or a height of at least 30.
    EXPECT_TRUE(preview.width >= std::min(c.columns, kMax) ||
                preview.height >= std::min(c.rows, kMax))
        << preview.width << " x " << preview.height;
    ASSERT_EQ(preview.rgb.size(), size_t{preview.width} * preview.height * 3);
    if (c.tolerance < 0) {
        return; // a pattern that scaling by averaging does not keep
    }
    // The centre pixel of the picture shows the source pixel it stands for: every n-th.
    const uint32_t px = preview.width / 2;
    const uint32_t py = preview.height / 2;
    // The integer quotient is the sampling step. A 75 x 50 preview of a 300 x 200 image, for
    // instance, has step 4, so its centre (37, 25) stands for source pixel (148, 100).
    const uint32_t sx = px * (c.columns / preview.width);
    const uint32_t sy = py * (c.rows / preview.height);
    for (int channel = 0; channel < 3; ++channel) {
        // Keeps the top 8 bits of the sample: a 16-bit 0xABCD is expected as 0xAB. The shift needs
        // source depths of 8 bits or more.
        const int expected = source.sample(sx, sy, c.grey ? 0 : channel) >> (source.bitDepth - 8);
        const int got = preview.rgb[(size_t{py} * preview.width + px) * 3 + size_t(channel)];
        EXPECT_NEAR(got, expected, c.tolerance) << c.name << " channel " << channel;
    }
}

test::SourceImage PatternJpeg(const std::string& path, uint32_t width, uint32_t height) {
    test::JpegSpec spec;
    spec.width = width;
    spec.height = height;
    spec.exifOrientation = 6;
    return test::WriteJpeg(path, spec);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PreviewImageTest,
    testing::Values(
        // libjpeg's DCT scaling: 1024 x 512 decodes at an eighth at most.
        PreviewCase{"JpegScaled", [](const std::string& p) { return PatternJpeg(p, 1024, 512); },
                    1024, 512, -1},
        PreviewCase{"JpegSmall", [](const std::string& p) { return PatternJpeg(p, 40, 30); }, 40,
                    30, -1},
        PreviewCase{"PngRowsSkipped",
                    [](const std::string& p) {
                        test::PngSpec spec;
                        spec.width = 300;
                        spec.height = 200;
                        return test::WritePng(p, spec);
                    },
                    300, 200, 0},
        PreviewCase{"Png16Bit",
                    [](const std::string& p) {
                        test::PngSpec spec;
                        spec.width = 50;
                        spec.height = 20;
                        spec.bitDepth = 16;
                        return test::WritePng(p, spec);
                    },
                    50, 20, 0},
        PreviewCase{"Jpeg2000Reduced",
                    [](const std::string& p) {
                        test::Jp2Spec spec;
                        spec.width = 512;
                        spec.height = 256;
                        return test::WriteJp2(p, spec);
                    },
                    512, 256, -1},
        PreviewCase{"Bmp",
                    [](const std::string& p) {
                        test::BmpOptions options;
                        options.width = 200;
                        options.height = 150;
                        return test::WriteBmp(p, options);
                    },
                    200, 150, 0},
        PreviewCase{"TiffGray",
                    [](const std::string& p) {
                        // If both directions shrink alike, bringing 300 rows down to 128 or fewer
                        // leaves less than 30 of the 70 columns. This case then passes by its
                        // height alone.
                        test::TiffOptions options;
                        options.width = 70;
                        options.height = 300;
                        options.colour = test::TiffColour::MinIsBlack;
                        return test::WriteTiff(p, options);
                    },
                    70, 300, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewImageTest, ReportsTheRecordedOrientationAndRefusesWhatIsNoImage) {
    test::TempDir dir;
    PatternJpeg(dir.file("turned.jpg"), 40, 30);
    EXPECT_EQ(DecodePreview(dir.file("turned.jpg"), kMax, kMax).info.orientation, 6);

    // The name ends in .png but the content is text, so the extension must not be enough to get a
    // file accepted. The missing file below has to raise the same exception type.
    const std::string text = dir.file("notes.png");
    test::WriteFileBytes(text, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_THROW(DecodePreview(text, kMax, kMax), PtlException);
    EXPECT_THROW(DecodePreview(dir.file("missing.png"), kMax, kMax), PtlException);
}

} // namespace
} // namespace nimbra::imaging
