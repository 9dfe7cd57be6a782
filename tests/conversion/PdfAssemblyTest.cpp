#include "PdfAssembly.h"

#include "BmpFixtures.h"
#include "PdfTools.h"
#include "QtPaths.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

using test::QPath;
using test::TempDir;

// A BMP of one colour (its source pixels in `source`).
std::string WriteOneColourBmp(const TempDir& dir, const std::string& name, uint32_t width,
                              uint32_t height, test::SourceImage* source = nullptr) {
    test::BmpOptions black;
    black.width = width;
    black.height = height;
    black.storage = test::BmpStorage::Palette;
    black.bitsPerPixel = 1;
    black.paletteColours = 1;
    const std::string path = dir.file(name);
    const test::SourceImage pixels = test::WriteBmp(path, black);
    if (source != nullptr) {
        *source = pixels;
    }
    return path;
}

QString Folder(const TempDir& dir) {
    return QPath(dir.path()) + "/";
}

// The box of the pixels that are not white, in rendered pixels: left, top, right, bottom.
std::array<int, 4> DarkBox(const test::Raster& page) {
    std::array<int, 4> box = {page.width, page.height, -1, -1};
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            if (page.at(x, y, 0) != 255 || page.at(x, y, 1) != 255 || page.at(x, y, 2) != 255) {
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                       std::max(box[3], y + 1)};
            }
        }
    }
    return box;
}

TEST(PdfAssemblyTest, EveryPageHasTheRotationAndTheDocumentTheProducer) {
    TempDir dir;
    AssemblyInputs inputs;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        inputs.imagePaths << QPath(WriteOneColourBmp(dir, name, 6, 4));
    }
    inputs.options.page.rotation = 270;
    const auto document = AssemblePdf(inputs);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(SaveDocument(document.get(), Folder(dir), "rotated.pdf", kProducer));

    const std::string output = dir.file("rotated.pdf");
    ASSERT_TRUE(test::QpdfCheck(output));
    auto info = test::PdfInfo(output);
    EXPECT_EQ(info["Producer"], "Corvane  Nimbra");
    EXPECT_EQ(info["Pages"], "3");
    const std::string pages =
        test::RunCommand("pdfinfo -f 1 -l 3 " + test::ShellQuote(output) + " 2>&1");
    int rotated = 0;
    for (size_t at = pages.find(" rot:"); at != std::string::npos;
         at = pages.find(" rot:", at + 1)) {
        EXPECT_EQ(std::stoi(pages.substr(at + 5)), 270) << pages;
        ++rotated;
    }
    EXPECT_EQ(rotated, 3) << pages;
}

TEST(PdfAssemblyTest, NoDocumentIsNotSaved) {
    TempDir dir;
    EXPECT_FALSE(SaveDocument(nullptr, Folder(dir), "none.pdf", kProducer));
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.pdf")));
}

TEST(PdfAssemblyTest, MarginsAndScalePlaceTheImageOpaqueWithoutAGraphicsState) {
    TempDir dir;
    TempDir work;
    AssemblyInputs inputs;
    test::SourceImage source;
    inputs.imagePaths << QPath(WriteOneColourBmp(dir, "wide.bmp", 30, 20, &source));
    pdf::PageOptions& page = inputs.options.page;
    page.pageWidth = 300;
    page.pageHeight = 200;
    page.marginLeft = 10;
    page.marginTop = 20;
    page.marginRight = 30;
    page.marginBottom = 40;
    page.scalePercent = 50;
    page.opacityPercent = 100;
    const auto document = AssemblePdf(inputs);
    ASSERT_TRUE(SaveDocument(document.get(), Folder(dir), "placed.pdf", kProducer));
    const std::string output = dir.file("placed.pdf");
    ASSERT_TRUE(test::QpdfCheck(output));

    // The area inside the margins is 260 x 140 points from (10, 40); the 3:2 image fills its
    // height, 210 x 140, and at 50 % is 105 x 70 around the area's centre (140, 110): from
    // x 87.5 to 192.5 and, counted from the top, from y 55 to 125. Rendered at 2 pixels a point.
    const test::Raster rendered = test::RenderPage(output, 1, 144, work.path().string());
    ASSERT_EQ(rendered.width, 600);
    ASSERT_EQ(rendered.height, 400);
    const auto box = DarkBox(rendered);
    EXPECT_NEAR(box[0], 175, 1);
    EXPECT_NEAR(box[1], 110, 1);
    EXPECT_NEAR(box[2], 385, 1);
    EXPECT_NEAR(box[3], 250, 1);
    // Opaque: the image's own colour, not blended with the page.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(rendered.at(280, 180, k), source.samples[size_t(k)]) << k;
    }
    // At opacity 100 no graphics state is written.
    const std::string objects = test::RunCommand("qpdf --qdf --object-streams=disable " +
                                                 test::ShellQuote(output) + " - 2>&1");
    EXPECT_NE(objects.find("/XObject"), std::string::npos);
    EXPECT_EQ(objects.find("/ExtGState"), std::string::npos);
    EXPECT_EQ(objects.find(" gs"), std::string::npos);
}

} // namespace
} // namespace nimbra
