/*
 * Writes WebP files from small specs into a temporary directory, then checks what probing and
 * decoding report about them. Pixels are compared row for row, either with the PNG that dwebp
 * makes of the same file or with the source image that WriteWebp leaves in the directory passed to
 * it. WriteWebp therefore has to run before WebpFrameSource is used, and the directory must
 * outlive both reads. The last test halves a file and expects an exception.
 */
#include "DecodedImage.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "PtlException.h"
#include "SourceImage.h"
#include "TempDir.h"
#include "WebpFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorModel;

// The spec both produces the file and supplies the expected values, so a case needs nothing but a
// label for the failure trace.
struct WebpCase {
    const char* name;
    WebpSpec spec;
};

// Our rows against dwebp's PNG of the same file, read back with the PNG reader.
void ExpectSameRowsAsDwebp(const std::string& webp, const std::string& png) {
    // Has to come first: it creates the PNG that the second reader opens.
    DecodeWebpWithDwebp(webp, png);
    const DecodedImage ours = ReadAllRows(*imaging::OpenPixelReader(webp));
    const DecodedImage reference = ReadAllRows(*imaging::OpenPixelReader(png));
    EXPECT_EQ(ours.layout.width, reference.layout.width);
    EXPECT_EQ(ours.layout.height, reference.layout.height);
    EXPECT_EQ(ours.layout.model, reference.layout.model);
    EXPECT_EQ(ours.layout.bitsPerComponent, reference.layout.bitsPerComponent);
    EXPECT_EQ(ours.layout.alphaBits, reference.layout.alphaBits);
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole pixel buffers, as
    // EXPECT_EQ would.
    EXPECT_TRUE(ours.colorRows == reference.colorRows);
    EXPECT_TRUE(ours.alphaRows == reference.alphaRows);
}

TEST(Webp, LosslessAndLossyWithAndWithoutAlphaDecodeAsDwebpDoes) {
    const std::vector<WebpCase> cases = {
        {"lossy", {}},
        {"lossy, alpha", {.alpha = true}},
        {"lossless", {.lossless = true}},
        {"lossless, alpha", {.lossless = true, .alpha = true}},
        {"lossy, turned", {.exifOrientation = 6}},
        {"lossy, alpha, mirrored", {.alpha = true, .exifOrientation = 2}},
        {"lossless, turned", {.lossless = true, .exifOrientation = 8}},
        {"lossless, alpha, upside down", {.lossless = true, .alpha = true, .exifOrientation = 3}},
    };
    for (const WebpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case keeps sources and dwebp.png from one case out of the next.
        TempDir dir;
        const std::string path = dir.file("image.webp");
        WriteWebp(path, c.spec, dir.path().string());

        const imaging::ImageInfo info = imaging::ProbeImageFile(path);
        EXPECT_EQ(info.type, imaging::GraphicType::Webp);
        // Columns and rows are those stored in the file: orientations 6 and 8 turn the image by a
        // quarter, yet width and height must not be swapped here.
        EXPECT_EQ(info.columns, c.spec.width);
        EXPECT_EQ(info.rows, c.spec.height);
        EXPECT_EQ(info.bitsPerComponent, 8);
        EXPECT_EQ(info.hasAlpha, c.spec.alpha);
        EXPECT_EQ(info.colorSpace,
                  c.spec.alpha ? imaging::ColorSpace::RgbAlpha : imaging::ColorSpace::Rgb);
        EXPECT_EQ(info.compression,
                  c.spec.lossless ? imaging::Compression::Vp8l : imaging::Compression::Vp8);
        // A spec with orientation 0 must be reported as 1, EXIF's value for an upright image; any
        // other value, such as 6, comes back unchanged.
        const int orientation = c.spec.exifOrientation == 0 ? 1 : c.spec.exifOrientation;
        EXPECT_EQ(info.orientation, orientation);
        EXPECT_EQ(info.documentPages, 1u);

        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        // WebP has to arrive as decoded pixels, not as encoded data to embed. Both checks are
        // ASSERTs because the next step dereferences pixels; a failure also ends the remaining
        // cases.
        ASSERT_FALSE(opened.encoded.has_value());
        ASSERT_TRUE(opened.pixels);
        // The rows stay as stored; the page turns them, once.
        EXPECT_EQ(opened.pixels->layout().orientation, orientation);
        ExpectSameRowsAsDwebp(path, dir.file("dwebp.png"));
    }
}

TEST(Webp, LosslessRowsEqualTheSourcePixels) {
    TempDir dir;
    const std::string path = dir.file("image.webp");
    // Lossless coding is what permits an exact comparison with the source; lossy rows would differ
    // from it.
    const WebpSpec spec{.width = 9, .height = 5, .lossless = true, .alpha = true};
    WriteWebp(path, spec, dir.path().string());
    const DecodedImage ours = ReadAllRows(*imaging::OpenPixelReader(path));
    const DecodedImage source =
        ReadAllRows(*imaging::OpenPixelReader(WebpFrameSource(dir.path().string(), 0)));
    EXPECT_TRUE(ours.colorRows == source.colorRows);
    EXPECT_TRUE(ours.alphaRows == source.alphaRows);
}

TEST(Webp, AnAnimationIsOnePageOfItsFirstFrame) {
    TempDir dir;
    const std::string path = dir.file("animation.webp");
    WriteWebp(path, {.width = 12, .height = 7, .frames = 3}, dir.path().string());
    const imaging::ImageInfo info = imaging::ProbeImageFile(path);
    // pageCount counts the three frames, while documentPages says how many pages the file yields.
    EXPECT_EQ(info.pageCount, 3u);
    EXPECT_EQ(info.documentPages, 1u);
    EXPECT_EQ(info.columns, 12u);

    const DecodedImage ours = ReadAllRows(*imaging::OpenPixelReader(path));
    const DecodedImage first =
        ReadAllRows(*imaging::OpenPixelReader(WebpFrameSource(dir.path().string(), 0)));
    EXPECT_EQ(ours.layout.alphaBits, 0); // opaque frames need no soft mask
    EXPECT_TRUE(ours.colorRows == first.colorRows);
}

TEST(Webp, TheColourProfileIsKept) {
    TempDir dir;
    const std::string path = dir.file("icc.webp");
    WriteWebp(path, {.iccProfile = MinimalIccProfile(3)}, dir.path().string());
    EXPECT_TRUE(imaging::ProbeImageFile(path).hasIccProfile);
    // The expected profile is built by a second call, so MinimalIccProfile must return equal bytes
    // for equal arguments.
    EXPECT_EQ(imaging::OpenPixelReader(path)->layout().iccProfile, MinimalIccProfile(3));
}

TEST(Webp, DamagedDataFailsWithTheFileNamed) {
    TempDir dir;
    const std::string path = dir.file("cut.webp");
    WriteWebp(path, {.width = 64, .height = 48}, dir.path().string());
    // Truncation keeps the front half, so the file still begins like a WebP and the damage lies in
    // the missing remainder.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    try {
        // Opening alone must throw, before any row is requested. Another exception type would pass
        // the handler below and fail the test through GoogleTest.
        imaging::OpenPixelReader(path);
        ADD_FAILURE() << "a file cut in half was decoded";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace nimbra::test
