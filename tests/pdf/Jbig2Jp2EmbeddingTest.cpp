// JBIG2 scans and JPEG 2000 images go into the PDF as they are; poppler decodes them to the
// pixels their reference decoders give.

#include "EmbeddingFixture.h"
#include "Jp2Fixtures.h"
#include "SourceImage.h"

#include <cctype>
#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

// Width and height are compared with the first image row of the PDF, while pages sets both the
// expected row count and how many pages are decoded and compared.
struct ScanCase {
    const char* file;
    int width; // of page 1
    int height;
    int pages;
};

class Jbig2EmbeddingTest : public test::EmbeddingFixtureWithParam<ScanCase> {};

// The pages of a file of PBM images one after another, as jbig2dec writes every page of a
// file, each as a Raster of grey 0 (black) and 255.
std::vector<test::Raster> SplitPbmPages(const std::vector<uint8_t>& bytes) {
    std::vector<test::Raster> pages;
    size_t at = 0;
    // A page starts only where the two bytes P4 stand. Anything else, or the end of the data,
    // stops the loop, so a broken reference comes back with too few pages and the caller's size
    // check catches it.
    while (at + 2 < bytes.size() && bytes[at] == 'P' && bytes[at + 1] == '4') {
        at += 2;
        int numbers[2] = {0, 0};
        // The first pass reads the width and the second the height. The bytes are unsigned, so
        // they are legal arguments for isspace and isdigit, which must not be given a negative
        // char value.
        for (int& number : numbers) {
            while (at < bytes.size() && std::isspace(bytes[at])) {
                ++at;
            }
            while (at < bytes.size() && std::isdigit(bytes[at])) {
                number = number * 10 + (bytes[at++] - '0');
            }
        }
        ++at; // the one blank after the height
        test::Raster page{numbers[0], numbers[1], 1, {}};
        // PBM rows are padded to whole bytes. A width of 2550 gives (2550 + 7) / 8 = 319 bytes,
        // that is 2552 bits, the last two of them padding.
        const size_t stride = (size_t(page.width) + 7) / 8;
        // The position moves on by a whole row, padding included, so after the last row it stands
        // on the next page's P4.
        for (int y = 0; y < page.height; ++y, at += stride) {
            for (int x = 0; x < page.width; ++x) {
                // The leftmost pixel is the highest bit and a set bit is black: x = 10 reads byte
                // 1 shifted right by 5. Bytes past the end count as white, so a short file gives a
                // full-sized page instead of a read beyond the vector.
                const bool black =
                    at + x / 8 < bytes.size() && (bytes[at + x / 8] >> (7 - x % 8)) & 1;
                page.samples.push_back(black ? 0 : 255);
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

TEST_P(Jbig2EmbeddingTest, EveryPageMatchesJbig2dec) {
    const ScanCase& c = GetParam();
    const std::string scan = std::string(NIMBRA_SHARED_FIXTURES) + "/jbig2/" + c.file;
    const std::string output = embed(scan);

    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), size_t(c.pages));
    EXPECT_EQ(rows[0].encoding, "jbig2");
    EXPECT_EQ(rows[0].width, c.width);
    EXPECT_EQ(rows[0].height, c.height);

    // jbig2dec writes every page, one PBM after another.
    const std::string reference = work.file("reference.pbm");
    int code = 0;
    test::RunCommand("jbig2dec -t pbm -o " + test::ShellQuote(reference) + " " +
                         test::ShellQuote(scan) + " 2>/dev/null",
                     &code);
    ASSERT_EQ(code, 0);
    const std::vector<test::Raster> expected = SplitPbmPages(test::ReadFileBytes(reference));
    // The loop below indexes the reference by page, so a missing page has to stop the test here.
    ASSERT_EQ(expected.size(), size_t(c.pages));
    for (int page = 1; page <= c.pages; ++page) {
        SCOPED_TRACE(page);
        // Extraction counts pages from 1, the reference vector from 0.
        const auto extracted = test::ExtractImages(output, page, work.path().string());
        ASSERT_EQ(extracted.size(), 1u);
        ASSERT_EQ(extracted[0].width, expected[page - 1].width);
        ASSERT_EQ(extracted[0].height, expected[page - 1].height);
        // The vectors must also agree in length, so the extracted image has to be single-channel.
        // A 2550 by 3305 page compares 8,427,750 samples.
        EXPECT_TRUE(extracted[0].samples == expected[page - 1].samples);
    }
}

INSTANTIATE_TEST_SUITE_P(Scans, Jbig2EmbeddingTest,
                         testing::Values(ScanCase{"003.jb2", 2550, 3305, 1},
                                         ScanCase{"005.jb2", 2544, 3330, 1},
                                         ScanCase{"20123110005.jb2", 2541, 3291, 2},
                                         ScanCase{"20123110007.jb2", 2541, 3285, 3}),
                         [](const auto& info) {
                             // GoogleTest allows no dot in a test name, so the name is cut at the
                             // first one: 003.jb2 becomes File003. The stems must stay distinct
                             // and alphanumeric.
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
        // The first two cases share a file name and the second overwrites the first, so each image
        // has to be embedded and checked before the next is written.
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
                    // A grey source has one component, while the extracted raster may have more
                    // channels; each of them is then compared with component 0. The match is
                    // exact, so the fixture images must be coded without loss.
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
