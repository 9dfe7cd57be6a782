/*
 * Checks what imaging::ProbeImageFile reports for PNG and JPEG files without decoding them.
 * PngAndJpegCases pairs a function that writes a file with the ImageInfo expected for it, and
 * ExpectProbe writes each file, probes it and compares the results field by field. The small
 * builders Png, Jpeg and With keep the table to one entry per variation. A last test damages or
 * cuts the image data and still expects the right dimensions.
 */
#include "ImageInfo.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "TempDir.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorSpace;
using imaging::Compression;
using imaging::GraphicType;
using imaging::ImageInfo;

struct ProbeCase {
    const char* name;
    std::function<void(const std::string&)> write;
    ImageInfo expected;
};

// Takes the record by value, so the change applies to a copy and a table entry can state a base
// description plus its differences in one expression.
ImageInfo With(ImageInfo info, const std::function<void(ImageInfo&)>& change) {
    change(info);
    return info;
}

// The spec is captured by value because the returned function runs later, in ExpectProbe, when the
// table builder and its local specs are gone. Jpeg below works the same way.
std::function<void(const std::string&)> Png(PngSpec spec) {
    return [spec](const std::string& path) { WritePng(path, spec); };
}

std::function<void(const std::string&)> Jpeg(JpegSpec spec) {
    return [spec](const std::string& path) { WriteJpeg(path, spec); };
}

std::vector<ProbeCase> PngAndJpegCases() {
    const auto png = [](PngColor color, int depth) {
        PngSpec spec;
        spec.width = 9;
        spec.height = 4;
        spec.color = color;
        spec.bitDepth = depth;
        return spec;
    };
    // Bits per pixel count every stored channel, alpha included: 16-bit RGBA gives 16 * 4 = 64.
    // Fields not named here keep their ImageInfo defaults, which are then part of the expectation.
    const auto pngInfo = [](int depth, int channels, ColorSpace space) {
        return ImageInfo{.type = GraphicType::Png,
                         .rows = 4,
                         .columns = 9,
                         .bitsPerComponent = depth,
                         .bitsPerPixel = depth * channels,
                         .compression = Compression::Flate,
                         .colorSpace = space};
    };
    // The expected 16 x 8 has to match the default size in JpegSpec, because no JPEG entry in the
    // table sets a width or height.
    const auto jpegInfo = [](int components, ColorSpace space) {
        return ImageInfo{.type = GraphicType::Jpeg,
                         .rows = 8,
                         .columns = 16,
                         .bitsPerComponent = 8,
                         .bitsPerPixel = 8 * components,
                         .compression = Compression::Dct,
                         .colorSpace = space};
    };
    auto withAlpha = [](ImageInfo& i) { i.hasAlpha = true; };
    // Entries that expect a bare pngInfo or jpegInfo despite unusual metadata state that the
    // metadata is ignored. Examples are the density without a unit and EXIF orientation 9, which
    // lies outside the defined values 1 to 8. Gray at 1 bit counts as Monochrome, at 4 bits
    // already as Gray.
    return {
        {"png 1-bit grey", Png(png(PngColor::Gray, 1)), pngInfo(1, 1, ColorSpace::Monochrome)},
        {"png 4-bit grey", Png(png(PngColor::Gray, 4)), pngInfo(4, 1, ColorSpace::Gray)},
        {"png 16-bit grey", Png(png(PngColor::Gray, 16)), pngInfo(16, 1, ColorSpace::Gray)},
        {"png rgb", Png(png(PngColor::Rgb, 8)), pngInfo(8, 3, ColorSpace::Rgb)},
        {"png 16-bit rgb", Png(png(PngColor::Rgb, 16)), pngInfo(16, 3, ColorSpace::Rgb)},
        {"png palette", Png(png(PngColor::Palette, 4)), pngInfo(4, 1, ColorSpace::Indexed)},
        {"png grey alpha", Png(png(PngColor::GrayAlpha, 8)),
         With(pngInfo(8, 2, ColorSpace::GrayAlpha), withAlpha)},
        {"png rgba", Png(png(PngColor::Rgba, 16)),
         With(pngInfo(16, 4, ColorSpace::RgbAlpha), withAlpha)},
        {"png palette tRNS", Png([&] {
             PngSpec s = png(PngColor::Palette, 8);
             // Transparency from tRNS sets hasAlpha but leaves the pixel size at 8 bits, since the
             // alpha values sit beside the palette and not in the pixels.
             s.transparency = true;
             return s;
         }()),
         With(pngInfo(8, 1, ColorSpace::Indexed), withAlpha)},
        {"png 300 dpi and ICC", Png([&] {
             PngSpec s = png(PngColor::Rgb, 8);
             // The two axes differ so that swapped values would be noticed. PNG stores pixels per
             // metre, and one inch is 0.0254 m: 11811 gives about 300 dpi and 5906 about 150.
             s.pixelsPerMetreX = 11811;
             s.pixelsPerMetreY = 5906;
             s.iccProfile = MinimalIccProfile(3);
             s.interlaced = true;
             return s;
         }()),
         With(pngInfo(8, 3, ColorSpace::Rgb),
              [](ImageInfo& i) {
                  i.xDpi = 11811 * 0.0254f;
                  i.yDpi = 5906 * 0.0254f;
                  i.hasIccProfile = true;
              })},
        {"png nonsense resolution", Png([&] {
             PngSpec s = png(PngColor::Gray, 8);
             // These would come to about 0.025 dpi across and over 54 million dpi down. Neither
             // may be reported; the defaults are expected.
             s.pixelsPerMetreX = 1;
             s.pixelsPerMetreY = 0x7fffffff;
             return s;
         }()),
         pngInfo(8, 1, ColorSpace::Gray)},
        {"jpeg grey", Jpeg({.color = JpegColor::Gray}), jpegInfo(1, ColorSpace::Gray)},
        {"jpeg rgb", Jpeg({}), jpegInfo(3, ColorSpace::YCbCr)},
        {"jpeg cmyk", Jpeg({.color = JpegColor::Cmyk}), jpegInfo(4, ColorSpace::Cmyk)},
        {"jpeg ycck", Jpeg({.color = JpegColor::Ycck}), jpegInfo(4, ColorSpace::Ycck)},
        {"jpeg progressive 150 dpi",
         Jpeg({.progressive = true, .densityUnit = 1, .xDensity = 150, .yDensity = 75}),
         With(jpegInfo(3, ColorSpace::YCbCr),
              [](ImageInfo& i) {
                  i.xDpi = 150;
                  i.yDpi = 75;
              })},
        {"jpeg density per cm", Jpeg({.densityUnit = 2, .xDensity = 100, .yDensity = 100}),
         With(jpegInfo(3, ColorSpace::YCbCr),
              [](ImageInfo& i) {
                  // Density unit 2 counts dots per centimetre: 100 * 2.54 = 254 dpi.
                  i.xDpi = 254;
                  i.yDpi = 254;
              })},
        {"jpeg aspect-only density", Jpeg({.densityUnit = 0, .xDensity = 3, .yDensity = 2}),
         jpegInfo(3, ColorSpace::YCbCr)},
        {"jpeg exif orientation and resolution",
         Jpeg({.jfif = false, .exifOrientation = 6, .exifDpi = 240}),
         With(jpegInfo(3, ColorSpace::YCbCr),
              [](ImageInfo& i) {
                  // With the JFIF header left out, the resolution can come from the EXIF data
                  // alone.
                  i.orientation = 6;
                  i.xDpi = 240;
                  i.yDpi = 240;
              })},
        {"jpeg exif invalid orientation", Jpeg({.exifOrientation = 9}),
         jpegInfo(3, ColorSpace::YCbCr)},
        {"jpeg icc", Jpeg({.iccProfile = MinimalIccProfile(3)}),
         With(jpegInfo(3, ColorSpace::YCbCr), [](ImageInfo& i) { i.hasIccProfile = true; })},
        {"jpeg arithmetic", Jpeg({.arithmetic = true}), jpegInfo(3, ColorSpace::YCbCr)},
    };
}

// Compares with EXPECT rather than ASSERT, so one run lists every differing field of every case.
// SCOPED_TRACE adds the case name to each failure.
void ExpectProbe(const std::vector<ProbeCase>& cases) {
    TempDir dir;
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No extension: the format is found by content.
        const std::string path = dir.file("image");
        c.write(path);
        const ImageInfo info = imaging::ProbeImageFile(path);
        const ImageInfo& e = c.expected;
        EXPECT_EQ(info.type, e.type);
        EXPECT_EQ(info.columns, e.columns);
        EXPECT_EQ(info.rows, e.rows);
        // The dpi values are converted in floating point, hence a tolerance instead of equality.
        EXPECT_NEAR(info.xDpi, e.xDpi, 0.01);
        EXPECT_NEAR(info.yDpi, e.yDpi, 0.01);
        EXPECT_EQ(info.bitsPerComponent, e.bitsPerComponent);
        EXPECT_EQ(info.bitsPerPixel, e.bitsPerPixel);
        EXPECT_EQ(info.compression, e.compression);
        EXPECT_EQ(info.colorSpace, e.colorSpace);
        // Neither format holds fax data, so the scheme stays at Other throughout and is not part
        // of the table.
        EXPECT_EQ(info.ccittScheme, imaging::CcittScheme::Other);
        EXPECT_EQ(info.orientation, e.orientation);
        EXPECT_EQ(info.hasAlpha, e.hasAlpha);
        EXPECT_EQ(info.hasIccProfile, e.hasIccProfile);
        EXPECT_EQ(info.pageCount, e.pageCount);
    }
}

TEST(Probe, DescribesPngAndJpegFiles) {
    ExpectProbe(PngAndJpegCases());
}

// The probe reads the header only: image data that no decoder could read does not matter.
TEST(Probe, ReadsOnlyTheHeader) {
    TempDir dir;
    const std::string pngPath = dir.file("garbage-data.png");
    WritePng(pngPath, {.width = 300, .height = 200});
    {
        // Opening for both reading and writing keeps the existing content, where output alone
        // would truncate the file. The enclosing block closes the stream, and so flushes the
        // bytes, before the probe opens the file.
        std::fstream file(pngPath, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const auto size = static_cast<long>(file.tellg());
        // The 31 bytes written from here stop 9 bytes short of the end, so the file keeps its
        // length.
        file.seekp(size - 40); // inside the IDAT data and its checksum
        file.write("garbage garbage garbage garbage", 31);
    }
    const ImageInfo png = imaging::ProbeImageFile(pngPath);
    EXPECT_EQ(png.columns, 300u);
    EXPECT_EQ(png.rows, 200u);

    const std::string jpegPath = dir.file("cut.jpg");
    WriteJpeg(jpegPath, {.width = 640, .height = 480});
    // 700 bytes must still contain the frame header, which holds the dimensions. A larger header
    // written by the fixture would call for a larger number here.
    std::filesystem::resize_file(jpegPath, 700); // past the header, most of the scan gone
    const ImageInfo jpeg = imaging::ProbeImageFile(jpegPath);
    EXPECT_EQ(jpeg.columns, 640u);
    EXPECT_EQ(jpeg.rows, 480u);
}

} // namespace
} // namespace nimbra::test
