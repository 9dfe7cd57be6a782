// WebP, HEIC and AVIF images in the PDF: decoded pixels stored without loss, alpha as a soft
// mask, more than 8 bits kept as 16, checked against the reference decoders through poppler.

#include "EmbeddingFixture.h"
#include "HeifFixtures.h"
#include "PngFixtures.h"
#include "WebpFixtures.h"

#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

// The 8-bit PNG a reference decoder wrote, as poppler extracts it from a PDF of its own: the
// same path poppler takes for ours, so that the two compare sample for sample.
struct ReferenceImages {
    std::vector<test::Raster> ours;
    std::vector<test::Raster> reference;
};

class WebpHeifEmbedding : public test::EmbeddingFixture {
protected:
    ReferenceImages compare(const std::string& image, const std::string& referencePng) {
        ReferenceImages result;
        result.ours = extractedImages(embed(image));
        result.reference = extractedImages(embed(referencePng));
        return result;
    }
};

TEST_F(WebpHeifEmbedding, WebpWithAlphaIsAnImageAndASoftMaskAsDwebpDecodesIt) {
    for (const bool lossless : {false, true}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const std::string webp = dir.file("image.webp");
        test::WriteWebp(webp, {.lossless = lossless, .alpha = true}, work.path().string());
        const std::string png = dir.file("dwebp.png");
        test::DecodeWebpWithDwebp(webp, png);
        const auto rows = test::PdfImages(embed(webp));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].type, "image");
        EXPECT_EQ(rows[0].encoding, "image"); // Flate
        EXPECT_EQ(rows[1].type, "smask");
        const ReferenceImages images = compare(webp, png);
        ASSERT_EQ(images.ours.size(), 2u);
        ASSERT_EQ(images.reference.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(images.ours[i].width, images.reference[i].width);
            EXPECT_TRUE(images.ours[i].samples == images.reference[i].samples) << i;
        }
    }
}

TEST_F(WebpHeifEmbedding, HeicAndAvifAsHeifConvertDecodesThem) {
    const std::vector<std::pair<const char*, test::HeifSpec>> cases = {
        {"HEIC", {}},
        {"AVIF with alpha", {.avif = true, .alpha = true}},
        {"HEIC, 10 bits", {.bitDepth = 10}},
    };
    for (const auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        const std::string heif = dir.file(spec.avif ? "image.avif" : "image.heic");
        test::WriteHeif(heif, spec, work.path().string());
        const std::string png = dir.file("heif-convert.png");
        test::DecodeHeifWithHeifConvert(heif, png);
        const auto rows = test::PdfImages(embed(heif));
        ASSERT_EQ(rows.size(), spec.alpha ? 2u : 1u);
        EXPECT_EQ(rows[0].bitsPerComponent, spec.bitDepth > 8 ? 16 : 8);
        const ReferenceImages images = compare(heif, png);
        ASSERT_EQ(images.ours.size(), images.reference.size());
        for (size_t i = 0; i < images.ours.size(); ++i) {
            EXPECT_TRUE(images.ours[i].samples == images.reference[i].samples) << i;
        }
    }
}

} // namespace
} // namespace nimbra::pdf
