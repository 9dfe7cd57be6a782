#pragma once

#include "PdfDocument.h"
#include "PdfTools.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace nimbra::test {

// A test that puts one image alone on a page of the default options and reads the PDF back with
// qpdf and poppler's tools, not with our own code.
class EmbeddingFixture : public testing::Test {
protected:
    // Converts `image` into out.pdf (replacing it, so a table of cases can reuse it) and returns
    // the PDF's path. A PDF that qpdf finds fault with fails the test.
    std::string embed(const std::string& image) {
        const std::string output = dir.file("out.pdf");
        pdf::PdfDocument({image}, {}).save(output, "Corvane  Nimbra");
        EXPECT_TRUE(QpdfCheck(output)) << image;
        return output;
    }

    // The images of the PDF's first page as pdfimages extracts them, image before soft mask.
    std::vector<Raster> extractedImages(const std::string& pdf) {
        return ExtractImages(pdf, 1, work.path().string());
    }

    TempDir dir;  // images and PDFs
    TempDir work; // what poppler writes
};

template <typename Case>
class EmbeddingFixtureWithParam : public EmbeddingFixture,
                                  public testing::WithParamInterface<Case> {};

} // namespace nimbra::test
