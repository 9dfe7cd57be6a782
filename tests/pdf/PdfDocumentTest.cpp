/*
 * Saves generated BMP images through PdfDocument and judges the resulting PDFs from outside, with
 * qpdf and the poppler tools, instead of asking the code that wrote them. A test builds a
 * PdfDocument from image paths and DocumentOptions, then calls save with an output path and a
 * producer text. Failures and cancellation arrive as PtlException, and the tests then look at the
 * disk itself: old output bytes must be unchanged and nothing may be left beside them. The shared
 * fixture supplies one folder for inputs and output and a second one for extracted or rendered
 * pages.
 */
#include "PdfDocument.h"

#include "BmpFixtures.h"
#include "PdfTools.h"
#include "PtlException.h"
#include "SourceImage.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::BmpOptions;
using test::BmpStorage;
using test::SourceImage;
using test::TempDir;

// Compares what poppler extracts with the source pixels of a fixture.
void ExpectSamePixels(const test::Raster& extracted, const SourceImage& source) {
    // A failed ASSERT returns from this helper alone, not from the calling test. The size and
    // channel checks come first because the loop below indexes both sample arrays with the
    // source's dimensions.
    ASSERT_EQ(extracted.width, int(source.width));
    ASSERT_EQ(extracted.height, int(source.height));
    ASSERT_EQ(extracted.channels, 3);
    ASSERT_EQ(source.channels, 3);
    for (uint32_t i = 0; i < source.width * source.height * 3; ++i) {
        ASSERT_EQ(extracted.samples[i], source.samples[i]) << "sample " << i;
    }
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order, so the names are sorted to let callers
    // compare them with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

class PdfDocumentTest : public testing::Test {
protected:
    // Returns the path to hand to PdfDocument; the pixels are copied out only when the caller
    // passes a source to compare against later.
    std::string writeBmp(const std::string& name, uint32_t width, uint32_t height,
                         SourceImage* source = nullptr) {
        BmpOptions options;
        options.width = width;
        options.height = height;
        const std::string path = dir.file(name);
        const SourceImage pixels = test::WriteBmp(path, options);
        if (source != nullptr) {
            *source = pixels;
        }
        return path;
    }

    // Tests compare the complete listing of this folder with an expected one, so extraction and
    // rendering write to the other folder.
    TempDir dir;
    TempDir work;
};

// The three images differ in both width and height, so pages in the wrong order already fail on
// their dimensions before a single pixel is compared.
TEST_F(PdfDocumentTest, OnePagePerImageInOrderWithPageSizeRotationAndProducer) {
    SourceImage first, second, third;
    const std::vector<std::string> images = {writeBmp("a.bmp", 30, 20, &first),
                                             writeBmp("b.bmp", 7, 11, &second),
                                             writeBmp("c.bmp", 64, 3, &third)};
    DocumentOptions options;
    // Width and height differ, and pdfinfo must still report 499 x 709 with a rotation of 90: the
    // turn is recorded on the page and does not swap its sides.
    options.page.pageWidth = 499;
    options.page.pageHeight = 709;
    options.page.rotation = 90;
    const std::string output = dir.file("out.pdf");
    PdfDocument(images, options).save(output, "Corvane  Nimbra");

    ASSERT_TRUE(test::QpdfCheck(output));
    auto info = test::PdfInfo(output);
    EXPECT_EQ(info["Pages"], "3");
    EXPECT_EQ(info["Page size"], "499 x 709 pts");
    EXPECT_EQ(info["Page rot"], "90");
    EXPECT_EQ(info["Producer"], "Corvane  Nimbra");
    EXPECT_EQ(info["Encrypted"], "no");
    // pdfinfo calls a linearized file optimized; without the linearize option the file must not be
    // one.
    EXPECT_EQ(info["Optimized"], "no");

    const auto rows = test::PdfImages(output);
    ASSERT_EQ(rows.size(), 3u);
    const SourceImage* sources[] = {&first, &second, &third};
    for (int page = 1; page <= 3; ++page) {
        // Page numbers count from 1, while the rows and sources arrays count from 0.
        EXPECT_EQ(rows[page - 1].page, page);
        const auto extracted = test::ExtractImages(output, page, work.path().string());
        ASSERT_EQ(extracted.size(), 1u);
        ExpectSamePixels(extracted[0], *sources[page - 1]);
    }
    // Media box and trim box of every page hold the page size.
    const std::string boxes =
        test::RunCommand("pdfinfo -box -f 1 -l 3 " + test::ShellQuote(output));
    for (const char* box : {"MediaBox", "TrimBox"}) {
        size_t found = 0;
        // Visits each occurrence of the box name and cuts out the text from there to the end of
        // its line. On a last line without a newline the length becomes huge, and substr stops at
        // the end of the text.
        for (size_t at = boxes.find(box); at != std::string::npos; at = boxes.find(box, at + 1)) {
            const std::string line = boxes.substr(at, boxes.find('\n', at) - at);
            EXPECT_NE(line.find("0.00     0.00   499.00   709.00"), std::string::npos) << line;
            ++found;
        }
        // Without this count the loop above would pass when pdfinfo printed no such box at all.
        EXPECT_EQ(found, 3u) << box;
    }
}

struct SecurityCase {
    const char* name;
    // These two flags alone decide which password takes effect, since the test fills in both
    // password texts for every case.
    bool user;
    bool owner;
    const char* openWith; // a password that opens the file
    bool restricted;      // every permission refused
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one PdfDocumentTest already has.
class SecurityTest : public PdfDocumentTest, public testing::WithParamInterface<SecurityCase> {};

TEST_P(SecurityTest, EncryptsWithTheRightPasswordsAndPermissions) {
    const SecurityCase& c = GetParam();
    DocumentOptions options;
    options.security.encryptUser = c.user;
    options.security.userPassword = "open sesame";
    options.security.encryptOwner = c.owner;
    options.security.ownerPassword = "master key";
    const std::string output = dir.file("secure.pdf");
    PdfDocument({writeBmp("a.bmp", 5, 5)}, options).save(output, "Corvane  Nimbra");

    // Fatal on failure, because the checks below read the encryption details with the same
    // password.
    ASSERT_TRUE(test::QpdfCheck(output, c.openWith));
    const std::string shown =
        test::RunCommand("qpdf --show-encryption --password=" + test::ShellQuote(c.openWith) + " " +
                         test::ShellQuote(output) + " 2>&1");
    EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
    // Revision 6 with AESv3 is the 256-bit scheme, which is why the permission number below has
    // the accessibility bit set: -3904 + 512 = -3392.
    EXPECT_NE(shown.find("file encryption method: AESv3"), std::string::npos) << shown;
    // All permissions are granted (P -4), or all refused: P -3904 with the accessibility bit
    // that 256-bit encryption always sets, since PDF readers are told to ignore it.
    EXPECT_NE(shown.find(c.restricted ? "P = -3392" : "P = -4"), std::string::npos) << shown;
    // Each permission is also checked by its text in qpdf's listing. Extraction for accessibility
    // is not among them, as its bit is set in the restricted and the open cases alike.
    for (const char* permission :
         {"extract for any purpose", "print low resolution", "print high resolution",
          "modify document assembly", "modify forms", "modify annotations", "modify other"}) {
        const std::string expected =
            std::string(permission) + (c.restricted ? ": not allowed" : ": allowed");
        EXPECT_NE(shown.find(expected), std::string::npos) << expected;
    }
    if (c.user) {
        // Without the open password nothing opens the file.
        EXPECT_FALSE(test::QpdfCheck(output, ""));
        EXPECT_FALSE(test::QpdfCheck(output, "wrong"));
        EXPECT_TRUE(test::PdfInfo(output).empty());
    } else {
        // With an owner password alone, the file still opens without any password; the
        // restrictions are only recorded in it.
        EXPECT_EQ(test::PdfInfo(output)["Pages"], "1");
    }
}

// The lambda turns the case name into the test name's suffix, so names must be unique and made of
// characters gtest accepts, which rules out spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecurityTest,
    testing::Values(SecurityCase{"OpenOnly", true, false, "open sesame", false},
                    SecurityCase{"PermissionOnly", false, true, "master key", true},
                    SecurityCase{"Both", true, true, "open sesame", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PdfDocumentTest, FastWebViewWritesALinearizedFile) {
    DocumentOptions options;
    options.linearize = true;
    // Linearizing is combined with encryption here, so both have to work in the same write; the
    // checks below therefore need the password.
    options.security.encryptUser = true;
    options.security.userPassword = "pw";
    const std::string output = dir.file("web.pdf");
    PdfDocument({writeBmp("a.bmp", 9, 9), writeBmp("b.bmp", 4, 4)}, options)
        .save(output, "Corvane  Nimbra");
    int code = 0;
    const std::string out = test::RunCommand(
        "qpdf --password=pw --check-linearization " + test::ShellQuote(output) + " 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
    // Both the exit code and the wording are checked, and pdfinfo then confirms the result as a
    // second, independent reader.
    EXPECT_NE(out.find("no linearization errors"), std::string::npos) << out;
    EXPECT_EQ(test::PdfInfo(output, "pw")["Optimized"], "yes");
}

TEST_F(PdfDocumentTest, OpacityBlendsTheImageWithThePage) {
    BmpOptions black;
    black.width = 8;
    black.height = 8;
    // A single palette entry makes the image one flat colour, so smoothing by the renderer cannot
    // shift the sampled pixel.
    black.storage = BmpStorage::Palette;
    black.bitsPerPixel = 1;
    black.paletteColours = 1; // every pixel is entry 0
    const std::string image = dir.file("black.bmp");
    const SourceImage source = test::WriteBmp(image, black);
    DocumentOptions options;
    options.page.pageWidth = 72;
    options.page.pageHeight = 72;
    options.page.opacityPercent = 30;
    const std::string output = dir.file("faint.pdf");
    PdfDocument({image}, options).save(output, "Corvane  Nimbra");
    // At 72 dpi one point is one pixel, so the 72 x 72 point page renders as 72 x 72 pixels and
    // (36, 36) lies in the middle of the square image.
    const test::Raster page = test::RenderPage(output, 1, 72, work.path().string());
    // 30 % of the image's colour over white.
    const int expected = int(255 - 0.3 * (255 - source.samples[0]) + 0.5);
    // For a source sample of 0 the expected value is int(255 - 76.5 + 0.5) = 179; the tolerance of
    // 2 leaves room for the renderer's rounding.
    EXPECT_NEAR(page.at(36, 36, 0), expected, 2);
}

// The cases fail for different reasons: an unreadable second image after a good first one, a bad
// option, and two targets that cannot be written. The same state of the folder is demanded after
// each.
TEST_F(PdfDocumentTest, FailuresLeaveTheExistingOutputAndNoTemporaryFile) {
    const std::string output = dir.file("keep.pdf");
    test::WriteFileBytes(output, {'o', 'l', 'd'});
    const std::string good = writeBmp("good.bmp", 4, 4);
    struct Case {
        const char* name;
        std::vector<std::string> images;
        float width;
        std::string target;
        int code;
    } cases[] = {
        {"missing image",
         {good, dir.file("missing.bmp")},
         595,
         output,
         PtlException::CannotOpenImage},
        {"page width 0", {good}, 0, output, PtlException::BadParameter},
        {"folder is a file", {good}, 595, good + "/out.pdf", PtlException::CannotWriteOutput},
        {"output is a folder", {good}, 595, work.path().string(), PtlException::CannotWriteOutput},
    };
    for (const Case& c : cases) {
        DocumentOptions options;
        options.page.pageWidth = c.width;
        try {
            // Construction and save share the try block, so it does not matter which of the two
            // throws.
            PdfDocument(c.images, options).save(c.target, "Corvane  Nimbra");
            // A non-fatal failure, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code) << c.name << ": " << e.what();
            EXPECT_FALSE(std::string(e.what()).empty());
        }
        EXPECT_EQ(test::ReadFileBytes(output), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.name;
        // An exact listing, so a leftover temporary file under any name in this folder fails the
        // case.
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"good.bmp", "keep.pdf"}))
            << c.name;
    }
}

TEST_F(PdfDocumentTest, CancelledSaveWritesNothing) {
    // Set before save is called, so the very first look at the flag must stop the work.
    std::atomic<bool> cancel{true};
    const std::string output = dir.file("never.pdf");
    try {
        PdfDocument({writeBmp("a.bmp", 4, 4)}, {}).save(output, "x", {}, &cancel);
        ADD_FAILURE() << "not cancelled";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::Cancelled);
    }
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(PdfDocumentTest, CancelWhileWritingLeavesTheOldFile) {
    const std::string output = dir.file("old.pdf");
    test::WriteFileBytes(output, {'o', 'l', 'd'});
    const std::vector<std::string> images = {writeBmp("a.bmp", 40, 40), writeBmp("b.bmp", 30, 30)};
    std::atomic<bool> cancel{false};
    // Steps beyond the image count belong to writing the file.
    const SaveProgress cancelOnceWriting = [&](int done, int) {
        if (done > int(images.size())) {
            cancel = true;
        }
    };
    try {
        PdfDocument(images, {}).save(output, "x", cancelOnceWriting, &cancel);
        ADD_FAILURE() << "not cancelled";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::Cancelled);
    }
    // The old bytes must survive although writing had begun, so unfinished output may not go
    // straight into the target.
    EXPECT_EQ(test::ReadFileBytes(output), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"a.bmp", "b.bmp", "old.pdf"}));
}

} // namespace
} // namespace nimbra::pdf
