// JBIG2 scans and JPEG 2000 images go into the PDF as they are; poppler decodes them to the
// pixels their reference decoders give.

#include "EmbeddingFixture.h"
#include "Jp2Fixtures.h"
#include "SourceImage.h"

#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

struct ScanCase {
    const char* file;
    int width;
    int height;
};

class Jbig2EmbeddingTest : public test::EmbeddingFixtureWithParam<ScanCase> {};

TEST_P(Jbig2EmbeddingTest, FirstPageMatchesJbig2dec) {
    const ScanCase& c = GetParam();
    const std::string scan = std::string(NIMBRA_SHARED_FIXTURES) + "/jbig2/" + c.file;
    const std::string output = embed(scan);

    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].encoding, "jbig2");
    EXPECT_EQ(rows[0].width, c.width);
    EXPECT_EQ(rows[0].height, c.height);

    // jbig2dec writes every page, one PBM after another; the first is page 1.
    const std::string reference = work.file("reference.pbm");
    int code = 0;
    test::RunCommand("jbig2dec -t pbm -o " + test::ShellQuote(reference) + " " +
                         test::ShellQuote(scan) + " 2>/dev/null",
                     &code);
    ASSERT_EQ(code, 0);
    const test::Raster expected = test::ReadPnm(reference);
    const auto extracted = extractedImages(output);
    ASSERT_EQ(extracted.size(), 1u);
    ASSERT_EQ(extracted[0].width, expected.width);
    ASSERT_EQ(extracted[0].height, expected.height);
    EXPECT_TRUE(extracted[0].samples == expected.samples);
}

INSTANTIATE_TEST_SUITE_P(Scans, Jbig2EmbeddingTest,
                         testing::Values(ScanCase{"003.jb2", 2550, 3305},
                                         ScanCase{"005.jb2", 2544, 3330},
                                         ScanCase{"20123110005.jb2", 2541, 3291},
                                         ScanCase{"20123110007.jb2", 2541, 3285}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return "File" + name.substr(0, name.find('.'));
                         });

using Jp2EmbeddingTest = test::EmbeddingFixture;

TEST_F(Jp2EmbeddingTest, JpegTwoThousandGoesInAsItIsAndDecodesToTheSource) {
    const struct {
        const char* name;
        test::Jp2Spec spec;
        const char* file;
    } cases[] = {
        {"rgb", {21, 13, 3, 8, false}, "in.jp2"},
        {"grey", {21, 13, 1, 8, false}, "in.jp2"},
        {"bare codestream", {21, 13, 3, 8, true}, "in.j2k"},
    };
    for (const auto& c : cases) {
        const std::string image = dir.file(c.file);
        const test::SourceImage source = test::WriteJp2(image, c.spec);
        const std::string output = embed(image);
        const auto rows = test::PdfImages(output);
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0].encoding, "jpx") << c.name;
        const auto extracted = extractedImages(output);
        ASSERT_EQ(extracted.size(), 1u) << c.name;
        const test::Raster& got = extracted[0];
        ASSERT_EQ(got.width, int(c.spec.width)) << c.name;
        for (uint32_t y = 0; y < c.spec.height; ++y) {
            for (uint32_t x = 0; x < c.spec.width; ++x) {
                for (int ch = 0; ch < got.channels; ++ch) {
                    const int sourceChannel = c.spec.components == 1 ? 0 : ch;
                    ASSERT_EQ(got.at(int(x), int(y), ch), source.sample(x, y, sourceChannel))
                        << c.name << " " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace nimbra::pdf
