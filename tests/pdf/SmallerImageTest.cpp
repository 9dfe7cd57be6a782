// What ImageQuality::Smaller stores for each kind of image, read back with qpdf and poppler.

#include "SmallerImage.h"

#include "EmbeddingFixture.h"
#include "GifFixtures.h"
#include "Jbig2Fixtures.h"
#include "Jp2Fixtures.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "TiffFixtures.h"

#include <cmath>
#include <filesystem>
#include <functional>

namespace nimbra::pdf {
namespace {

using test::JpegColor;
using test::JpegSpec;
using test::PngColor;
using test::PngSpec;
using test::Raster;
using test::SourceImage;
using test::TiffColour;
using test::TiffCompression;
using test::TiffOptions;

constexpr int kTargetDpi = 150;

// Half the page wide: a photo of 1400 pixels across is 2.26 times above 150 dpi there, so the
// downscale is not by a whole ratio.
DocumentOptions OptionsFor(ImageQuality quality) {
    DocumentOptions options;
    options.page.scalePercent = 50;
    options.images.quality = quality;
    options.images.maxDpi = kTargetDpi;
    options.images.jpegQuality = 80;
    return options;
}

// The exact mean of the source area each pixel of a `outW` x `outH` image covers, for
// `channels` channels from `first` on, on the scale of 8-bit samples.
std::vector<double> ExactAverage(const SourceImage& source, int first, int channels, uint32_t outW,
                                 uint32_t outH) {
    const double top = source.bitDepth == 16 ? 257.0 : 1.0;
    std::vector<double> out;
    out.reserve(size_t{outW} * outH * channels);
    for (uint32_t oy = 0; oy < outH; ++oy) {
        const double y0 = double(oy) * source.height / outH;
        const double y1 = double(oy + 1) * source.height / outH;
        for (uint32_t ox = 0; ox < outW; ++ox) {
            const double x0 = double(ox) * source.width / outW;
            const double x1 = double(ox + 1) * source.width / outW;
            for (int c = first; c < first + channels; ++c) {
                double sum = 0;
                double area = 0;
                for (auto y = uint32_t(y0); y < source.height && y < y1; ++y) {
                    const double h = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                    for (auto x = uint32_t(x0); x < source.width && x < x1; ++x) {
                        const double w = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                        sum += source.sample(x, y, c) / top * w * h;
                        area += w * h;
                    }
                }
                out.push_back(sum / area);
            }
        }
    }
    return out;
}

double Psnr(const Raster& got, const std::vector<double>& expected) {
    double squares = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double d = got.samples[i] - expected[i];
        squares += d * d;
    }
    const double mse = squares / double(expected.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Against one value a pixel: the first channel of `got` (pdfimages may write grey as RGB).
double LargestDifference(const Raster& got, const std::vector<double>& expected) {
    double largest = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int x = int(i % size_t(got.width));
        const int y = int(i / size_t(got.width));
        largest = std::max(largest, std::abs(got.at(x, y, 0) - expected[i]));
    }
    return largest;
}

uint64_t FileSize(const std::string& path) {
    return std::filesystem::file_size(path);
}

// How an image kind must come out of Smaller.
enum class Stored {
    AsOriginal, // the very stream ImageQuality::Original writes
    Jpeg,       // a new DCT stream
    Group4,     // a new CCITT Group 4 stream, every pixel kept
};

using ImageWriter = std::function<SourceImage(const std::string&)>;

// A photo-like JPEG, at quality 95 as cameras write them.
JpegSpec Photo(uint32_t width, uint32_t height, JpegColor color = JpegColor::Rgb,
               int orientation = 0) {
    return JpegSpec{.width = width,
                    .height = height,
                    .color = color,
                    .quality = 95,
                    .exifOrientation = orientation,
                    .photo = true};
}

ImageWriter JpegWriter(const JpegSpec& spec) {
    return [spec](const std::string& path) { return test::WriteJpeg(path, spec); };
}

// A photo-like PNG of 1400 x 1000 pixels.
ImageWriter PhotoPngWriter(PngColor color, int bitDepth) {
    return [=](const std::string& path) {
        return test::WritePng(path, PngSpec{.width = 1400,
                                            .height = 1000,
                                            .color = color,
                                            .bitDepth = bitDepth,
                                            .photo = true});
    };
}

// A 1-bit TIFF of 1400 x 1000 pixels in large black and white areas, as a scan's.
ImageWriter OneBitTiffWriter(TiffColour colour, TiffCompression compression) {
    return [=](const std::string& path) {
        return test::WriteTiff(path, TiffOptions{.width = 1400,
                                                 .height = 1000,
                                                 .bitsPerSample = 1,
                                                 .colour = colour,
                                                 .compression = compression,
                                                 .photo = true});
    };
}

// The image as pdfimages -list shows it: its "enc", "color" and "bpc".
struct Listed {
    const char* encoding;
    const char* color;
    int bits;
};

struct KindCase {
    const char* name;
    const char* fileName;
    ImageWriter write;
    Stored stored;
    Listed listed;
    bool downscaled = false; // to the target size; else the image's own size
    bool softMask = false;
    int orientation = 1;
};

const KindCase kKinds[] = {
    {.name = "PhotoJpegAboveTarget",
     .fileName = "photo.jpg",
     .write = JpegWriter(Photo(1400, 1000)),
     .stored = Stored::Jpeg,
     .listed = {"jpeg", "rgb", 8},
     .downscaled = true},
    {.name = "PhotoJpegBelowTarget",
     .fileName = "small.jpg",
     .write = JpegWriter(Photo(500, 350)),
     .stored = Stored::AsOriginal,
     .listed = {"jpeg", "rgb", 8}},
    {.name = "SidewaysJpegAboveTarget",
     .fileName = "sideways.jpg",
     .write = JpegWriter(Photo(1000, 1400, JpegColor::Rgb, 6)),
     .stored = Stored::Jpeg,
     .listed = {"jpeg", "rgb", 8},
     .downscaled = true,
     .orientation = 6},
    {.name = "CmykJpeg",
     .fileName = "cmyk.jpg",
     .write = JpegWriter(Photo(1400, 1000, JpegColor::Cmyk)),
     .stored = Stored::Jpeg,
     .listed = {"jpeg", "cmyk", 8},
     .downscaled = true},
    {.name = "Png16Bit",
     .fileName = "deep.png",
     .write = PhotoPngWriter(PngColor::Rgb, 16),
     .stored = Stored::Jpeg,
     .listed = {"jpeg", "rgb", 8},
     .downscaled = true},
    {.name = "PngWithAlpha",
     .fileName = "alpha.png",
     .write = PhotoPngWriter(PngColor::Rgba, 8),
     .stored = Stored::Jpeg,
     .listed = {"jpeg", "rgb", 8},
     .downscaled = true,
     .softMask = true},
    {.name = "PaletteGif16Colours",
     .fileName = "few.gif",
     .write =
         [](const std::string& p) {
             return test::WriteGif(p, test::GifSpec{.width = 900, .height = 700, .colorBits = 4});
         },
     .stored = Stored::AsOriginal,
     .listed = {"image", "index", 8}},
    {.name = "OneBitTiff",
     .fileName = "scan.tif",
     .write = OneBitTiffWriter(TiffColour::MinIsBlack, TiffCompression::None),
     .stored = Stored::Group4,
     .listed = {"ccitt", "gray", 1}},
    {.name = "Group4Tiff",
     .fileName = "fax.tif",
     .write = OneBitTiffWriter(TiffColour::MinIsWhite, TiffCompression::CcittG4),
     .stored = Stored::AsOriginal,
     .listed = {"ccitt", "gray", 1}},
    {.name = "Jbig2",
     .fileName = "scan.jb2",
     .write = [](const std::string& p) { return test::WriteJbig2(p, {}); },
     .stored = Stored::AsOriginal,
     .listed = {"jbig2", "gray", 1}},
};

class SmallerKindTest : public test::EmbeddingFixtureWithParam<KindCase> {
protected:
    std::string save(const std::string& image, ImageQuality quality, const std::string& name) {
        const std::string output = dir.file(name);
        PdfDocument({image}, OptionsFor(quality)).save(output, "Corvane  Nimbra");
        EXPECT_TRUE(test::QpdfCheck(output)) << output;
        return output;
    }
};

TEST_P(SmallerKindTest, StoresWhatTheTableSays) {
    const KindCase& c = GetParam();
    const std::string image = dir.file(c.fileName);
    const SourceImage source = c.write(image);
    const std::string original = save(image, ImageQuality::Original, "original.pdf");
    const std::string smaller = save(image, ImageQuality::Smaller, "smaller.pdf");

    const auto rows = test::PdfImages(smaller);
    ASSERT_EQ(rows.size(), c.softMask ? 2u : 1u);
    const test::PdfImageRow& row = rows[0];
    EXPECT_EQ(row.type, "image");
    EXPECT_EQ(row.encoding, c.listed.encoding);
    EXPECT_EQ(row.color, c.listed.color);
    EXPECT_EQ(row.bitsPerComponent, c.listed.bits);
    const TargetSize target =
        SmallerTargetSize(OptionsFor(ImageQuality::Smaller).page,
                          PageImage{source.width, source.height, c.orientation}, kTargetDpi);
    if (c.downscaled) {
        ASSERT_TRUE(target.reduces);
        EXPECT_EQ(uint32_t(row.width), target.width);
        EXPECT_EQ(uint32_t(row.height), target.height);
    } else {
        EXPECT_EQ(uint32_t(row.width), source.width);
        EXPECT_EQ(uint32_t(row.height), source.height);
    }
    if (c.softMask) {
        EXPECT_EQ(rows[1].type, "smask");
        EXPECT_EQ(rows[1].encoding, "image");
        EXPECT_EQ(rows[1].width, row.width);
        EXPECT_EQ(rows[1].height, row.height);
    }
    if (c.stored == Stored::Jpeg) {
        // Continuous tone never stays above the target where it is drawn.
        EXPECT_LE(row.xPpi, kTargetDpi);
        EXPECT_LE(row.yPpi, kTargetDpi);
    }
    if (c.stored == Stored::AsOriginal) {
        EXPECT_EQ(test::ExtractRawImages(smaller, work.path().string()),
                  test::ExtractRawImages(original, work.path().string()));
    }
    if (c.stored == Stored::Group4) {
        const auto kept = test::ExtractImages(smaller, 1, work.path().string());
        const auto lossless = test::ExtractImages(original, 1, work.path().string());
        ASSERT_EQ(kept.size(), 1u);
        ASSERT_EQ(lossless.size(), 1u);
        EXPECT_EQ(kept[0].samples, lossless[0].samples) << "a bilevel image keeps every pixel";
    }
    EXPECT_LE(FileSize(smaller), FileSize(original));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SmallerKindTest, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The downscaled photo against the exact area average of the source, computed here.
struct AccuracyCase {
    const char* name;
    const char* fileName;
    ImageWriter write;
    bool decodedByLibjpeg; // compare with libjpeg's decoding of the file, not the samples given
};

// The JPEG and JPEG 2000 photos are twice the target's size or more: their decoders reduce them
// (DCT scaling, a resolution level) before the area averaging does the rest.
const AccuracyCase kAccuracy[] = {
    {.name = "Jpeg",
     .fileName = "photo.jpg",
     .write = JpegWriter(Photo(1400, 1000)),
     .decodedByLibjpeg = true},
    {.name = "Jpeg2000",
     .fileName = "photo.jp2",
     .write =
         [](const std::string& path) {
             return test::WriteJp2(path,
                                   test::Jp2Spec{.width = 1400, .height = 1000, .photo = true});
         },
     .decodedByLibjpeg = false},
    {.name = "Png16Bit",
     .fileName = "deep.png",
     .write = PhotoPngWriter(PngColor::Rgb, 16),
     .decodedByLibjpeg = false},
    {.name = "PngWithAlpha",
     .fileName = "alpha.png",
     .write = PhotoPngWriter(PngColor::Rgba, 8),
     .decodedByLibjpeg = false},
};

class SmallerAccuracyTest : public test::EmbeddingFixtureWithParam<AccuracyCase> {};

TEST_P(SmallerAccuracyTest, DownscaledPixelsAreTheExactAverageWithinJpegLoss) {
    const AccuracyCase& c = GetParam();
    const std::string image = dir.file(c.fileName);
    SourceImage source = c.write(image);
    if (c.decodedByLibjpeg) {
        source = test::DecodeJpegReference(image);
    }
    const std::string output = dir.file("smaller.pdf");
    PdfDocument({image}, OptionsFor(ImageQuality::Smaller)).save(output, "x");
    const auto images = extractedImages(output);
    ASSERT_FALSE(images.empty());
    const Raster& color = images[0];
    const auto expected = ExactAverage(source, 0, 3, uint32_t(color.width), uint32_t(color.height));
    ASSERT_EQ(color.samples.size(), expected.size());
    EXPECT_LT(color.width, int(source.width));
    // JPEG at quality 80 on a photograph: 38 dB is the bar.
    EXPECT_GE(Psnr(color, expected), 38.0);
    if (source.channels == 4) {
        // The soft mask is lossless: the exact average, rounded.
        ASSERT_EQ(images.size(), 2u);
        const auto alpha =
            ExactAverage(source, 3, 1, uint32_t(images[1].width), uint32_t(images[1].height));
        EXPECT_LE(LargestDifference(images[1], alpha), 0.5 + 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SmallerAccuracyTest, testing::ValuesIn(kAccuracy),
                         [](const auto& info) { return std::string(info.param.name); });

using SmallerChoiceTest = test::EmbeddingFixture;

TEST_F(SmallerChoiceTest, KeepsTheLosslessStreamWhereTheJpegWouldBeLarger) {
    // A tiny photo: a JPEG's tables alone outweigh its few compressed bytes.
    const std::string image = dir.file("tiny.png");
    test::WritePng(
        image,
        PngSpec{.width = 7, .height = 5, .color = PngColor::Gray, .bitDepth = 16, .photo = true});
    const std::string original = dir.file("original.pdf");
    const std::string smaller = dir.file("smaller.pdf");
    PdfDocument({image}, OptionsFor(ImageQuality::Original)).save(original, "x");
    PdfDocument({image}, OptionsFor(ImageQuality::Smaller)).save(smaller, "x");
    EXPECT_EQ(test::PdfImages(smaller)[0].encoding, "image");
    EXPECT_EQ(test::ExtractRawImages(smaller, work.path().string()),
              test::ExtractRawImages(original, work.path().string()));
}

TEST_F(SmallerChoiceTest, CmykPhotoLooksAsTheLosslessOneDoes) {
    // However the renderer turns ink into light, both pages go through the same conversion.
    const std::string image = dir.file("cmyk.jpg");
    test::WriteJpeg(image, Photo(1400, 1000, JpegColor::Cmyk));
    const std::string original = dir.file("original.pdf");
    const std::string smaller = dir.file("smaller.pdf");
    PdfDocument({image}, OptionsFor(ImageQuality::Original)).save(original, "x");
    PdfDocument({image}, OptionsFor(ImageQuality::Smaller)).save(smaller, "x");
    const Raster lossless = test::RenderPage(original, 1, 50, work.path().string());
    const Raster reduced = test::RenderPage(smaller, 1, 50, work.path().string());
    ASSERT_EQ(lossless.samples.size(), reduced.samples.size());
    std::vector<double> expected(lossless.samples.begin(), lossless.samples.end());
    EXPECT_GE(Psnr(reduced, expected), 35.0);
}

} // namespace
} // namespace nimbra::pdf
