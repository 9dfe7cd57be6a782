/*
 * Checks the JPEG reader against a reference decoding by libjpeg and against the samples and
 * metadata the tests wrote. Each test writes a file, opens it through the general image entry
 * points and looks at the layout, the rows or both. CMYK needs the most care: with an Adobe marker
 * the expected values are inverted, without one they are taken as they are.
 */
#include "DecodedImage.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "JpegFixtures.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorModel;

struct JpegCase {
    const char* name;
    JpegSpec spec;
    ColorModel model;
    bool inverted; // Adobe CMYK: the reader undoes the inversion the file stores
};

TEST(JpegReader, GivesLibjpegsOwnDecodingInPdfLayout) {
    const std::vector<JpegCase> cases = {
        {"grey", {.color = JpegColor::Gray}, ColorModel::Gray, false},
        {"rgb", {}, ColorModel::Rgb, false},
        {"rgb odd size", {.width = 17, .height = 9}, ColorModel::Rgb, false},
        {"progressive", {.progressive = true}, ColorModel::Rgb, false},
        {"arithmetic", {.arithmetic = true}, ColorModel::Rgb, false},
        {"cmyk adobe", {.color = JpegColor::Cmyk}, ColorModel::Cmyk, true},
        {"ycck adobe", {.color = JpegColor::Ycck}, ColorModel::Cmyk, true},
        {"cmyk without adobe marker",
         {.color = JpegColor::Cmyk, .adobeMarker = false},
         ColorModel::Cmyk,
         false},
    };
    TempDir dir;
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("image.jpg");
        WriteJpeg(path, c.spec);
        // JPEG is lossy, so the rows are compared with another decoding of the same file and not
        // with what was written. That allows an exact match.
        const SourceImage reference = DecodeJpegReference(path);
        auto reader = imaging::OpenPixelReader(path);
        const imaging::PixelLayout& layout = reader->layout();
        EXPECT_EQ(layout.model, c.model);
        EXPECT_EQ(layout.width, c.spec.width);
        EXPECT_EQ(layout.height, c.spec.height);
        EXPECT_EQ(layout.bitsPerComponent, 8);
        EXPECT_EQ(layout.alphaBits, 0);
        const DecodedImage rows = ReadAllRows(*reader);
        for (uint32_t y = 0; y < reference.height; ++y) {
            std::vector<uint8_t> expected = reference.packedRow(y, 0, reference.channels, 8);
            if (c.inverted) {
                for (uint8_t& v : expected) {
                    // A reference value of 40 has to come out of the reader as 215.
                    v = static_cast<uint8_t>(255 - v);
                }
            }
            ASSERT_EQ(rows.colorRows[y], expected) << "row " << y;
        }
    }
}

TEST(JpegReader, AdobeCmykComesOutAsTheColourThatWasWritten) {
    // libjpeg stores what it is given; with the Adobe marker readers take it as inverted. So a
    // sample written as 255 - v reads back as v.
    TempDir dir;
    const std::string path = dir.file("cmyk.jpg");
    // Quality 100 keeps the coding loss small enough for the tolerance of 3 below.
    const SourceImage written = WriteJpeg(path, {.color = JpegColor::Cmyk, .quality = 100});
    auto reader = imaging::OpenPixelReader(path);
    const DecodedImage rows = ReadAllRows(*reader);
    // A sample of every fifth pixel in row 3 is enough to tell inverted values from plain ones.
    for (uint32_t x = 0; x < written.width; x += 5) {
        for (int c = 0; c < 4; ++c) {
            // Four interleaved bytes make a pixel, so the last component of pixel 5 is at index 5
            // * 4 + 3 = 23.
            EXPECT_NEAR(rows.colorRows[3][x * 4 + static_cast<uint32_t>(c)],
                        255 - written.sample(x, 3, c), 3);
        }
    }
}

TEST(JpegReader, CarriesOrientationAndIccProfile) {
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    // The profile is made for three components, like the RGB image it goes into, and must come
    // back byte for byte.
    const std::vector<uint8_t> profile = MinimalIccProfile(3);
    WriteJpeg(path, {.exifOrientation = 8, .iccProfile = profile});
    auto reader = imaging::OpenPixelReader(path);
    EXPECT_EQ(reader->layout().orientation, 8);
    EXPECT_EQ(reader->layout().iccProfile, profile);
}

// Some writers pad between segments; libjpeg skips such bytes, and so does the probe.
TEST(JpegReader, ToleratesPaddingBetweenMarkers) {
    TempDir dir;
    const std::string path = dir.file("padded.jpg");
    WriteJpeg(path, {});
    std::vector<char> bytes(std::filesystem::file_size(path));
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // SOI takes 2 bytes and the JFIF segment 18, its marker included, so index 20 is the border
    // between two segments. Zeros placed inside a segment would change its content instead.
    bytes.insert(bytes.begin() + 20, {0, 0, 0}); // after SOI and the JFIF segment
    // The temporary stream is closed at the end of the statement, so the padded file is complete
    // before the probe opens it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The default spec is 16 pixels wide and 8 high. The probe and the reader are both checked,
    // since both have to get past the padding.
    EXPECT_EQ(imaging::ProbeImageFile(path).columns, 16u);
    auto reader = imaging::OpenPixelReader(path);
    EXPECT_EQ(ReadAllRows(*reader).colorRows.size(), 8u);
}

} // namespace
} // namespace nimbra::test
