/*
 * Writes PNG files from generated specs, reads them back through imaging::OpenPixelReader and
 * compares the result with the samples the writer returned. PngCases builds the list of specs, the
 * first test loops over it, and ExpectSourcePixels derives the expected colour and alpha rows for
 * one file. A second test checks that an ICC profile survives the round trip. Expected values come
 * from the SourceImage that WritePng returns, so the file has to be written before there is
 * anything to compare with.
 */
#include "DecodedImage.h"
#include "ImageSource.h"
#include "PngFixtures.h"
#include "PtlException.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorModel;

struct PngCase {
    const char* name;
    PngSpec spec;
};

// Builds the legal pairings of PNG colour type and bit depth, each plain and interlaced. Gray
// takes every depth, palettes stop at 8 bits, and RGB or alpha channels start at 8. Depth 8 meets
// both conditions and gives eight cases per interlace setting, against four for depths 1, 2 and 4
// and six for 16.
std::vector<PngCase> PngCases() {
    std::vector<PngCase> cases;
    for (int depth : {1, 2, 4, 8, 16}) {
        for (bool interlaced : {false, true}) {
            PngSpec gray;
            gray.color = PngColor::Gray;
            gray.bitDepth = depth;
            gray.interlaced = interlaced;
            // A width of 13 leaves the last byte of a row partly filled below 8 bits: at depth 1
            // the row takes 13 bits, so 3 bits of its second byte are padding.
            gray.width = 13;
            cases.push_back({"gray", gray});
            PngSpec keyed = gray;
            keyed.transparency = true;
            cases.push_back({"gray tRNS", keyed});
            if (depth <= 8) {
                PngSpec palette = gray;
                palette.color = PngColor::Palette;
                cases.push_back({"palette", palette});
                palette.transparency = true;
                // One entry fewer than the depth can index, but at least 2: depth 1 gives 2, depth
                // 2 gives 3, depth 8 gives 255. From depth 2 up the reader therefore has to pad
                // the palette.
                palette.paletteEntries = (1 << depth) > 2 ? (1 << depth) - 1 : 2;
                cases.push_back({"palette tRNS", palette});
            }
            if (depth >= 8) {
                for (PngColor color : {PngColor::Rgb, PngColor::GrayAlpha, PngColor::Rgba}) {
                    PngSpec spec = gray;
                    spec.color = color;
                    cases.push_back({"colour", spec});
                }
                PngSpec rgbKey = gray;
                rgbKey.color = PngColor::Rgb;
                rgbKey.transparency = true;
                cases.push_back({"rgb tRNS", rgbKey});
            }
        }
    }
    return cases;
}

// What the reader must hand out for the source: colour samples at the file's depth, and alpha
// from the alpha channel (at its depth) or from tRNS (8 bits).
void ExpectSourcePixels(const SourceImage& source, const PngSpec& spec, const DecodedImage& rows) {
    const int channels = source.channels;
    const bool alphaChannel = spec.color == PngColor::GrayAlpha || spec.color == PngColor::Rgba;
    const int colorChannels = alphaChannel ? channels - 1 : channels;
    for (uint32_t y = 0; y < source.height; ++y) {
        ASSERT_EQ(rows.colorRows[y], source.packedRow(y, 0, colorChannels, spec.bitDepth))
            << "row " << y;
        std::vector<uint16_t> alpha;
        // With neither an alpha channel nor tRNS the condition fails at once, so the expected
        // alpha row is packed from an empty list.
        for (uint32_t x = 0; x < source.width && (alphaChannel || spec.transparency); ++x) {
            if (alphaChannel) {
                alpha.push_back(source.sample(x, y, channels - 1));
            } else if (spec.color == PngColor::Palette) {
                const uint16_t index = source.sample(x, y, 0);
                // A tRNS table may be shorter than the palette; indices past its end are opaque.
                alpha.push_back(index < source.paletteAlpha.size() ? source.paletteAlpha[index]
                                                                   : 255);
            } else {
                bool keyed = true;
                for (int c = 0; c < channels; ++c) {
                    // The colour of pixel (0, 0) serves as the transparent key, which ties this
                    // check to the key WritePng stores. A pixel is transparent when all its
                    // channels match, so one differing channel keeps it opaque.
                    keyed = keyed && source.sample(x, y, c) == source.sample(0, 0, c);
                }
                alpha.push_back(keyed ? 0 : 255);
            }
        }
        EXPECT_EQ(rows.alphaRows[y], PackSamples(alpha, alphaChannel ? spec.bitDepth : 8))
            << "row " << y;
    }
}

TEST(PngReader, GivesTheExactSourcePixelsOfEveryKind) {
    TempDir dir;
    for (const PngCase& c : PngCases()) {
        SCOPED_TRACE(std::string(c.name) + " depth " + std::to_string(c.spec.bitDepth) +
                     (c.spec.interlaced ? " interlaced" : ""));
        const std::string path = dir.file("image.png");
        const SourceImage source = WritePng(path, c.spec);
        auto reader = imaging::OpenPixelReader(path);
        const imaging::PixelLayout& layout = reader->layout();
        EXPECT_EQ(layout.width, c.spec.width);
        EXPECT_EQ(layout.height, c.spec.height);
        EXPECT_EQ(layout.bitsPerComponent, c.spec.bitDepth);
        // Alpha has no part in the model: GrayAlpha is expected as Gray and Rgba as Rgb.
        const ColorModel model = c.spec.color == PngColor::Palette ? ColorModel::Indexed
                                 : (c.spec.color == PngColor::Rgb || c.spec.color == PngColor::Rgba)
                                     ? ColorModel::Rgb
                                     : ColorModel::Gray;
        EXPECT_EQ(layout.model, model);
        // Three bytes per index, so depth 4 requires 3 << 4 = 48 bytes. The size is asserted first
        // because the comparison after it reads as many bytes from the layout as the source
        // palette has.
        if (c.spec.color == PngColor::Palette) {
            // Padded to every index the depth can hold, the written entries first.
            ASSERT_EQ(layout.palette.size(), size_t{3} << c.spec.bitDepth);
            EXPECT_TRUE(
                std::equal(source.palette.begin(), source.palette.end(), layout.palette.begin()));
        }
        ExpectSourcePixels(source, c.spec, ReadAllRows(*reader));
    }
}

TEST(PngReader, KeepsTheIccProfile) {
    TempDir dir;
    PngSpec spec;
    spec.iccProfile = MinimalIccProfile(3);
    WritePng(dir.file("icc.png"), spec);
    EXPECT_EQ(imaging::OpenPixelReader(dir.file("icc.png"))->layout().iccProfile, spec.iccProfile);
}

} // namespace
} // namespace nimbra::test
