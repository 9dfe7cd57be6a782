// Multi-page TIFF and JBIG2 files in a document: every page, in order, where the file stands;
// the first page only when asked; a page that cannot be read fails the whole save, named.

#include "ImageInfo.h"
#include "ImageSource.h"
#include "Jbig2Fixtures.h"
#include "JpegFixtures.h"
#include "PdfDocument.h"
#include "PdfTools.h"
#include "PtlException.h"
#include "TempDir.h"
#include "TiffFixtures.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::TiffColour;
using test::TiffCompression;

constexpr const char* kProducer = "Corvane  Nimbra";

// Three pages, each of its own size, colour, compression, orientation and resolution, with a
// thumbnail between the first two that is no page.
std::vector<test::TiffOptions> ThreePages() {
    // These are four directories but three pages: directories 0, 2 and 3 are pages 0, 1 and 2. The
    // tests below depend on these positions, on the sizes, and on the thumbnail standing second.
    return {
        {.width = 40, .height = 30, .compression = TiffCompression::Lzw},
        {.width = 8, .height = 6, .reducedResolution = true},
        {.width = 64,
         .height = 20,
         .bitsPerSample = 1,
         .colour = TiffColour::MinIsWhite,
         .compression = TiffCompression::CcittG4,
         .resolutionUnit = test::TiffResolutionUnit::Inch,
         .xResolution = 200,
         .yResolution = 100},
        {.width = 24,
         .height = 50,
         .colour = TiffColour::MinIsBlack,
         .compression = TiffCompression::Deflate,
         .orientation = 6},
    };
}

// GoogleTest builds a new fixture for each test, so a test starts with its own directory and no
// earlier out.pdf in it. Several saves within one test write to the same path.
struct MultiPageDocument : testing::Test {
    std::string save(const std::vector<std::string>& images, DocumentOptions options = {}) {
        const std::string output = dir.file("out.pdf");
        PdfDocument(images, options).save(output, kProducer);
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // string, so a failed check is recorded and the path is still returned.
        EXPECT_TRUE(test::QpdfCheck(output));
        return output;
    }
    test::TempDir dir;
};

TEST_F(MultiPageDocument, EveryPageOfATiffComesInOrderWhereTheFileStands) {
    const std::string before = dir.file("before.jpg");
    const std::string after = dir.file("after.jpg");
    const std::string tiff = dir.file("scan.tif");
    test::WriteJpeg(before, {.width = 16, .height = 8});
    test::WriteJpeg(after, {.width = 10, .height = 12});
    test::WriteTiffPages(tiff, ThreePages());

    std::vector<std::pair<int, int>> progress;
    const std::string output = dir.file("out.pdf");
    // The document is saved directly, not through the fixture's helper, because the helper passes
    // no progress callback.
    PdfDocument({before, tiff, after}, {}).save(output, kProducer, [&](int done, int total) {
        progress.emplace_back(done, total);
    });
    EXPECT_TRUE(test::QpdfCheck(output));
    EXPECT_EQ(test::PdfInfo(output)["Pages"], "5");
    const auto images = test::PdfImages(output);
    ASSERT_EQ(images.size(), 5u);
    // One JPEG, three TIFF pages and one JPEG make five rows; the 8 by 6 thumbnail has none. The
    // sizes are those stored: the page with orientation 6 stays 24 by 50, although it is shown
    // turned on its side.
    const std::vector<std::tuple<int, int, std::string>> expected = {
        {16, 8, "jpeg"}, {40, 30, "image"}, {64, 20, "ccitt"}, {24, 50, "image"}, {10, 12, "jpeg"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i].page, int(i) + 1);
        EXPECT_EQ(images[i].width, std::get<0>(expected[i]));
        EXPECT_EQ(images[i].height, std::get<1>(expected[i]));
        EXPECT_EQ(images[i].encoding, std::get<2>(expected[i]));
    }
    // Progress counts pages: five prepared, then five written.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, 10);
    EXPECT_EQ(progress.back().second, 10);
}

TEST_F(MultiPageDocument, EachTiffPageIsDescribedByItsOwnDirectory) {
    const std::string tiff = dir.file("scan.tif");
    test::WriteTiffPages(tiff, ThreePages());
    const imaging::ImageInfo first = imaging::ProbeImageFile(tiff);
    EXPECT_EQ(first.documentPages, 3u);
    EXPECT_EQ(first.pageCount, 4u); // directories, the thumbnail among them
    // The index counts pages, not directories: page 1 is directory 2. Were the thumbnail counted,
    // the width here would be 8 instead of 64.
    const imaging::ImageInfo fax = imaging::ProbeImageFile(tiff, 1);
    EXPECT_EQ(fax.columns, 64u);
    EXPECT_EQ(fax.compression, imaging::Compression::CcittFax4);
    EXPECT_FLOAT_EQ(fax.xDpi, 200.0f);
    EXPECT_FLOAT_EQ(fax.yDpi, 100.0f);
    const imaging::ImageInfo turned = imaging::ProbeImageFile(tiff, 2);
    EXPECT_EQ(turned.orientation, 6);
    EXPECT_EQ(turned.compression, imaging::Compression::Flate);
    // The opened pixel source must report the same orientation as the probe.
    EXPECT_EQ(imaging::OpenImageForEmbedding(tiff, 2).pixels->layout().orientation, 6);
    // Valid page indexes are 0 to 2. Index 3 does exist as a directory, so this also shows that
    // the limit is the number of pages.
    EXPECT_THROW(imaging::ProbeImageFile(tiff, 3), PtlException);
}

TEST_F(MultiPageDocument, FirstPageOnlyKeepsOnePagePerFile) {
    const std::string tiff = dir.file("scan.tif");
    test::WriteTiffPages(tiff, ThreePages());
    DocumentOptions options;
    options.firstPageOnly = true;
    // The same path given twice must give two pages, not one.
    const std::string output = save({tiff, tiff}, options);
    EXPECT_EQ(test::PdfInfo(output)["Pages"], "2");
    for (const auto& image : test::PdfImages(output)) {
        // No other directory in the file is 40 wide, so the width alone identifies the first page.
        EXPECT_EQ(image.width, 40);
    }
}

TEST_F(MultiPageDocument, EveryPageOfAJbig2FileComesInOrder) {
    const std::string jbig2 = dir.file("scan.jb2");
    test::WriteJbig2(jbig2, {.width = 45, .height = 21, .pages = 3, .pagesDiffer = true});
    const std::string output = save({jbig2});
    EXPECT_EQ(test::PdfInfo(output)["Pages"], "3");
    const auto images = test::PdfImages(output);
    ASSERT_EQ(images.size(), 3u);
    for (int page = 0; page < 3; ++page) {
        // The heights run 21, 23, 25, so a page that is repeated or out of order is noticed.
        EXPECT_EQ(images[page].height, 21 + 2 * page);
        EXPECT_EQ(images[page].encoding, "jbig2");
    }
    // poppler decodes each page's JBIG2 stream to the page written.
    for (int page = 1; page <= 3; ++page) {
        const auto extracted = test::ExtractImages(output, page, dir.path().string());
        ASSERT_EQ(extracted.size(), 1u);
        // This loop counts pages from 1, as extraction does, so page 1 has to give the base height
        // of 21.
        EXPECT_EQ(extracted[0].height, 21 + 2 * (page - 1));
    }
}

TEST_F(MultiPageDocument, ADamagedLaterPageFailsTheSaveNamingFileAndPage) {
    const std::string tiff = dir.file("scan.tif");
    test::WriteTiffPages(tiff, ThreePages());
    test::DamageTiffStrip(tiff, 3); // the third page (the thumbnail is directory 1)
    const std::string output = dir.file("out.pdf");
    // The exception is caught by hand because both its error code and its message are examined.
    try {
        PdfDocument({tiff}, {}).save(output, kProducer);
        ADD_FAILURE() << "a damaged page was converted";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        // The message counts pages from 1 and leaves the thumbnail out: the damaged directory 3,
        // the fourth in the file, is page 3 of 3.
        EXPECT_NE(std::string(e.what()).find(tiff + ": page 3 of 3: "), std::string::npos)
            << e.what();
    }
    // A failed save must leave no output, not even the pages before the damaged one. This has to
    // be checked before the save below, which writes to the same path.
    EXPECT_FALSE(std::filesystem::exists(output));
    // The first page alone still converts.
    DocumentOptions firstOnly;
    firstOnly.firstPageOnly = true;
    EXPECT_EQ(test::PdfInfo(save({tiff}, firstOnly))["Pages"], "1");
}

} // namespace
} // namespace nimbra::pdf
