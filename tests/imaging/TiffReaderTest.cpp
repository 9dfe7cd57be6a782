/*
 * Tests TIFF support from four sides: the probe, the decoded pixels, fax data passed through
 * undecoded, and damaged files. Tables of TiffOptions drive most tests: WriteTiff produces the
 * file and returns the stored samples, and the result of ProbeTiff, OpenTiffPixels or
 * PassThroughTiff is compared with values computed from them. ExpectedColour repeats the reader's
 * sample conversions independently, while libtiff's RGBA decoding and poppler's rendering serve as
 * outside references. The bad-input tests edit the bytes of a good file and expect a PtlException.
 */
#include "BmpFixtures.h"
#include "DecodedImage.h"
#include "Formats.h"
#include "ImageFile.h"
#include "PtlException.h"
#include "TempDir.h"
#include "TiffFixtures.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace nimbra::test {
namespace {

using imaging::CcittScheme;
using imaging::ColorModel;
using imaging::ColorSpace;
using imaging::Compression;
using imaging::ImageFile;
using imaging::ImageInfo;

// Applies the change to default options, so each table entry names only what differs from a plain
// TiffOptions. The callable runs before the function returns, which makes captures by reference
// usable.
TiffOptions Tiff(auto change) {
    TiffOptions o;
    change(o);
    return o;
}

// Feeds the leading bytes through the signature check as well, so every probe test also covers
// format detection. The check is an EXPECT, so probing goes on even if it fails.
ImageInfo ProbeFile(const std::string& path) {
    ImageFile file(path);
    EXPECT_TRUE(imaging::formats::IsTiff(file.head(imaging::formats::kSignatureBytes)));
    return imaging::formats::ProbeTiff(file);
}

// ---------------------------------------------------------------------------------------------
// Probe

struct ProbeCase {
    // Becomes part of the GoogleTest name, so it must be unique in its table and consist of
    // letters, digits and underscores.
    const char* name;
    TiffOptions options;
    // Describes the data as stored: the JPEG entry expects YCbCr here, although its pixels are
    // handed out as RGB.
    ColorSpace colorSpace;
    Compression compression;
    CcittScheme scheme;
};

const ProbeCase kProbeCases[] = {
    {"rgb8", TiffOptions{}, ColorSpace::Rgb, Compression::None, CcittScheme::Other},
    {"rgb16_lzw", Tiff([](auto& o) {
         o.bitsPerSample = 16;
         o.compression = TiffCompression::Lzw;
     }),
     ColorSpace::Rgb, Compression::Lzw, CcittScheme::Other},
    {"gray8_deflate", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.compression = TiffCompression::Deflate;
     }),
     ColorSpace::Gray, Compression::Flate, CcittScheme::Other},
    {"gray4_packbits", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.bitsPerSample = 4;
         o.compression = TiffCompression::PackBits;
     }),
     ColorSpace::Gray, Compression::RunLength, CcittScheme::Other},
    {"bilevel_g4", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittG4;
     }),
     ColorSpace::Monochrome, Compression::CcittFax4, CcittScheme::Group4},
    {"bilevel_g3", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittG3;
     }),
     ColorSpace::Monochrome, Compression::CcittFax3, CcittScheme::Group3OneD},
    {"bilevel_g3_2d", Tiff([](auto& o) {
         // One- and two-dimensional Group 3 share the same Compression value, and the scheme alone
         // tells them apart.
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittG3TwoD;
     }),
     ColorSpace::Monochrome, Compression::CcittFax3, CcittScheme::Group3TwoD},
    {"bilevel_rle", Tiff([](auto& o) {
         // Run-length fax data belongs to neither Group 3 nor Group 4, so its scheme is Other
         // although it is a CCITT compression.
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittRle;
     }),
     ColorSpace::Monochrome, Compression::CcittFax, CcittScheme::Other},
    {"palette4", Tiff([](auto& o) {
         o.colour = TiffColour::Palette;
         o.bitsPerSample = 4;
     }),
     ColorSpace::Indexed, Compression::None, CcittScheme::Other},
    {"cmyk8", Tiff([](auto& o) { o.colour = TiffColour::Cmyk; }), ColorSpace::Cmyk,
     Compression::None, CcittScheme::Other},
    {"rgba", Tiff([](auto& o) { o.alpha = TiffAlpha::Unassociated; }), ColorSpace::RgbAlpha,
     Compression::None, CcittScheme::Other},
    {"gray_alpha", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.alpha = TiffAlpha::Associated;
     }),
     ColorSpace::GrayAlpha, Compression::None, CcittScheme::Other},
    {"lab", Tiff([](auto& o) { o.colour = TiffColour::CieLab; }), ColorSpace::Lab,
     Compression::None, CcittScheme::Other},
    {"jpeg", Tiff([](auto& o) { o.compression = TiffCompression::Jpeg; }), ColorSpace::YCbCr,
     Compression::Dct, CcittScheme::Other},
};

class TiffProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(TiffProbe, DescribesTheFirstDirectory) {
    const ProbeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("image.tif");
    const SourceImage source = WriteTiff(path, c.options);
    const ImageInfo info = ProbeFile(path);
    EXPECT_EQ(info.columns, c.options.width);
    EXPECT_EQ(info.rows, c.options.height);
    EXPECT_EQ(info.bitsPerComponent, c.options.bitsPerSample);
    // The channel count comes from the written samples and includes alpha: 8-bit RGBA gives 8 * 4
    // = 32, a 4-bit palette image 4.
    EXPECT_EQ(info.bitsPerPixel, c.options.bitsPerSample * source.channels);
    EXPECT_EQ(info.colorSpace, c.colorSpace);
    EXPECT_EQ(info.compression, c.compression);
    EXPECT_EQ(info.ccittScheme, c.scheme);
    // An extra sample of unspecified meaning does not count as alpha.
    EXPECT_EQ(info.hasAlpha, c.options.alpha == TiffAlpha::Associated ||
                                 c.options.alpha == TiffAlpha::Unassociated);
    EXPECT_EQ(info.pageCount, 1u);
    EXPECT_EQ(info.orientation, 1);
    EXPECT_EQ(info.xDpi, 72.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffProbe, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TiffProbeDetails, ResolutionPagesOrientationAndProfile) {
    struct Case {
        TiffResolutionUnit unit;
        float x, y, xDpi, yDpi;
    };
    // Centimetres are converted by 2.54, so 118.11 becomes 300 and 47.244 becomes 120. Without a
    // unit, or with a zero value, 72 is expected. The last entry shows that the fallback works per
    // axis: the absurd x becomes 72 while y keeps its 200.
    const Case cases[] = {
        {TiffResolutionUnit::Inch, 300, 150, 300, 150},
        {TiffResolutionUnit::Centimetre, 118.11f, 47.244f, 300, 120},
        {TiffResolutionUnit::None, 300, 300, 72, 72},
        {TiffResolutionUnit::Inch, 0, 0, 72, 72},
        {TiffResolutionUnit::Inch, 1e12f, 200, 72, 200},
    };
    TempDir dir;
    const std::string path = dir.file("dpi.tif");
    for (const Case& c : cases) {
        WriteTiff(path, Tiff([&](auto& o) {
                      o.resolutionUnit = c.unit;
                      o.xResolution = c.x;
                      o.yResolution = c.y;
                  }));
        const ImageInfo info = ProbeFile(path);
        EXPECT_NEAR(info.xDpi, c.xDpi, 0.05) << c.x;
        EXPECT_NEAR(info.yDpi, c.yDpi, 0.05) << c.y;
    }

    // Reuses the path of the resolution cases; WriteTiff replaces the file.
    WriteTiff(path, Tiff([](auto& o) {
                  o.pages = 3;
                  o.orientation = 6;
                  o.iccProfile = MinimalIccProfile(3);
              }));
    const ImageInfo info = ProbeFile(path);
    EXPECT_EQ(info.pageCount, 3u);
    EXPECT_EQ(info.orientation, 6);
    EXPECT_TRUE(info.hasIccProfile);
    // The pixel reader reports orientation and profile in its own layout, so both are checked
    // again there and not just in the probe's result.
    auto reader = imaging::formats::OpenTiffPixels(path);
    EXPECT_EQ(reader->layout().orientation, 6);
    EXPECT_EQ(reader->layout().iccProfile, MinimalIccProfile(3));
}

// ---------------------------------------------------------------------------------------------
// Pixels against the stored samples

struct PixelCase {
    const char* name;
    TiffOptions options;
    ColorModel model;
    // Depth the reader hands out, which can exceed the stored one: 6-bit samples come out as 8 and
    // 12-bit samples as 16.
    int bitsPerComponent;
};

const PixelCase kPixelCases[] = {
    {"rgb8", TiffOptions{}, ColorModel::Rgb, 8},
    {"rgb16_lzw_strips", Tiff([](auto& o) {
         o.bitsPerSample = 16;
         o.compression = TiffCompression::Lzw;
         o.rowsPerStrip = 3;
     }),
     ColorModel::Rgb, 16},
    {"rgb16_big_endian", Tiff([](auto& o) {
         // Samples are compared as numbers, so the byte order of the file must not show in the
         // result.
         o.bitsPerSample = 16;
         o.bigEndian = true;
     }),
     ColorModel::Rgb, 16},
    {"white1_g4_strips", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittG4;
         o.rowsPerStrip = 4;
     }),
     ColorModel::Gray, 1},
    {"black1_g3_2d", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittG3TwoD;
     }),
     ColorModel::Gray, 1},
    {"white1_g4_lsb", Tiff([](auto& o) {
         // Bits run from the low end of each byte here; the reader must yield the same pixels as
         // with the usual order.
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 1;
         o.compression = TiffCompression::CcittG4;
         o.lsbFillOrder = true;
     }),
     ColorModel::Gray, 1},
    {"gray2", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.bitsPerSample = 2;
     }),
     ColorModel::Gray, 2},
    {"white4_packbits", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 4;
         o.compression = TiffCompression::PackBits;
     }),
     ColorModel::Gray, 4},
    {"gray6_to_8", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.bitsPerSample = 6;
     }),
     ColorModel::Gray, 8},
    {"gray12_to_16", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.bitsPerSample = 12;
         o.compression = TiffCompression::Deflate;
     }),
     ColorModel::Gray, 16},
    {"white16", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsWhite;
         o.bitsPerSample = 16;
     }),
     ColorModel::Gray, 16},
    {"palette1", Tiff([](auto& o) {
         o.colour = TiffColour::Palette;
         o.bitsPerSample = 1;
     }),
     ColorModel::Indexed, 1},
    {"palette4_lzw", Tiff([](auto& o) {
         o.colour = TiffColour::Palette;
         o.bitsPerSample = 4;
         o.compression = TiffCompression::Lzw;
     }),
     ColorModel::Indexed, 4},
    {"palette8_tiled", Tiff([](auto& o) {
         o.colour = TiffColour::Palette;
         o.tileSize = 16;
     }),
     ColorModel::Indexed, 8},
    {"cmyk8_separate_strips", Tiff([](auto& o) {
         // Each ink lies in its own plane and the planes are cut into strips, so the reader has to
         // gather the four components of a pixel from four places.
         o.colour = TiffColour::Cmyk;
         o.separatePlanes = true;
         o.rowsPerStrip = 4;
         o.compression = TiffCompression::Lzw;
     }),
     ColorModel::Cmyk, 8},
    {"rgb8_tiled_partial", Tiff([](auto& o) {
         // 37 x 20 pixels need 3 x 2 tiles of 16. The right-hand tiles contribute 5 columns and
         // the bottom ones 4 rows; the rest is padding that must not reach the output.
         o.tileSize = 16;
         o.width = 37;
         o.height = 20;
         o.compression = TiffCompression::Deflate;
     }),
     ColorModel::Rgb, 8},
    {"rgb16_tiled_separate", Tiff([](auto& o) {
         o.tileSize = 16;
         o.bitsPerSample = 16;
         o.separatePlanes = true;
     }),
     ColorModel::Rgb, 16},
    {"rgba8_unassociated", Tiff([](auto& o) { o.alpha = TiffAlpha::Unassociated; }),
     ColorModel::Rgb, 8},
    {"rgba16_associated_separate", Tiff([](auto& o) {
         // Alpha sits in a plane of its own, yet it is needed to divide the three colour planes.
         o.alpha = TiffAlpha::Associated;
         o.bitsPerSample = 16;
         o.separatePlanes = true;
     }),
     ColorModel::Rgb, 16},
    {"gray8_associated", Tiff([](auto& o) {
         o.colour = TiffColour::MinIsBlack;
         o.alpha = TiffAlpha::Associated;
     }),
     ColorModel::Gray, 8},
    {"gray4_alpha", Tiff([](auto& o) {
         // Colour stays at 4 bits while alpha is widened to 8, so the two must be scaled
         // separately.
         o.colour = TiffColour::MinIsBlack;
         o.bitsPerSample = 4;
         o.alpha = TiffAlpha::Unassociated;
     }),
     ColorModel::Gray, 4},
    {"rgb_unspecified_extra", Tiff([](auto& o) { o.alpha = TiffAlpha::Unspecified; }),
     ColorModel::Rgb, 8},
    {"lab8", Tiff([](auto& o) { o.colour = TiffColour::CieLab; }), ColorModel::Lab, 8},
    {"lab16", Tiff([](auto& o) {
         o.colour = TiffColour::CieLab;
         o.bitsPerSample = 16;
     }),
     ColorModel::Lab, 16},
    {"rgb8_orientation_3", Tiff([](auto& o) { o.orientation = 3; }), ColorModel::Rgb, 8},
    {"rgb8_pages", Tiff([](auto& o) { o.pages = 2; }), ColorModel::Rgb, 8},
};

// Largest value of the given width: 1 for 1 bit, 255 for 8, 65535 for 16. The width must stay
// below 32, or the shift is undefined.
uint32_t MaxOf(int bits) {
    return (uint32_t{1} << bits) - 1;
}

uint32_t Scale(uint32_t value, int from, int to) {
    if (from == to) {
        return value;
    }
    // Rounds to the nearest value; numerator and divisor are doubled because the divisor is odd
    // and half of it would not be a whole number. Going from 6 to 8 bits, 20 gives (20 * 255 * 2 +
    // 63) / 126 = 81. The product is formed in 64 bits, since 16-bit samples would overflow 32.
    return static_cast<uint32_t>((uint64_t{value} * MaxOf(to) * 2 + MaxOf(from)) /
                                 (uint64_t{MaxOf(from)} * 2));
}

// What the reader must hand out for colour sample `c` of pixel (x, y) of the stored samples.
uint32_t ExpectedColour(const SourceImage& s, const TiffOptions& o, int bits, uint32_t x,
                        uint32_t y, int c) {
    // The steps below work at the stored depth, and scaling to the output depth comes last.
    // Scaling earlier would round twice and could miss the exact value by one.
    const int stored = o.bitsPerSample;
    uint32_t value = s.sample(x, y, c);
    // Output gray has 0 as black, so samples stored with 0 as white are mirrored: 3 at 4 bits
    // becomes 15 - 3 = 12.
    if (o.colour == TiffColour::MinIsWhite) {
        value = MaxOf(stored) - value;
    }
    // TIFF stores a and b as signed numbers, and flipping the top bit turns them into offset
    // values. At 8 bits -10 is 0xF6 and becomes 0x76 = 118, which is -10 + 128. Component 0, the
    // lightness, is unsigned and stays as it is.
    if (o.colour == TiffColour::CieLab && c > 0) {
        value ^= 1u << (stored - 1);
    }
    // Undoes the multiplication by alpha with rounding: at 8 bits, colour 50 under alpha 100 gives
    // (50 * 255 + 50) / 100 = 128. The cap covers a colour larger than its alpha, and alpha 0
    // yields 0 instead of a division by zero.
    if (o.alpha == TiffAlpha::Associated) {
        const uint32_t a = s.sample(x, y, s.channels - 1);
        value = a == 0 ? 0
                       : static_cast<uint32_t>(std::min<uint64_t>(
                             MaxOf(stored), (uint64_t{value} * MaxOf(stored) + a / 2) / a));
    }
    // Palette samples are indices, not intensities, so scaling would point them at other entries.
    return o.colour == TiffColour::Palette ? value : Scale(value, stored, bits);
}

class TiffPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TiffPixels, EqualTheStoredSamples) {
    const PixelCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("image.tif");
    const SourceImage source = WriteTiff(path, c.options);
    auto reader = imaging::formats::OpenTiffPixels(path);
    const DecodedImage decoded = ReadAllRows(*reader);
    const imaging::PixelLayout& layout = decoded.layout;
    // Model, depth and size are asserted because the loops below index the samples by them; a
    // mismatch ends the test here.
    ASSERT_EQ(layout.model, c.model);
    ASSERT_EQ(layout.bitsPerComponent, c.bitsPerComponent);
    ASSERT_EQ(layout.width, c.options.width);
    ASSERT_EQ(layout.height, c.options.height);
    // Orientation is reported, not applied: the pixels are compared in stored order even for the
    // entry with orientation 3.
    EXPECT_EQ(layout.orientation, c.options.orientation);
    const bool alpha =
        c.options.alpha == TiffAlpha::Associated || c.options.alpha == TiffAlpha::Unassociated;
    // Alpha is handed out at 8 or 16 bits: stored depths up to 8 give 8, larger ones 16, and files
    // without alpha report 0.
    ASSERT_EQ(layout.alphaBits, alpha ? (c.options.bitsPerSample > 8 ? 16 : 8) : 0);
    if (c.model == ColorModel::Indexed) {
        EXPECT_EQ(layout.palette, source.palette);
    }
    for (uint32_t y = 0; y < layout.height; ++y) {
        for (uint32_t x = 0; x < layout.width; ++x) {
            for (int k = 0; k < layout.components(); ++k) {
                ASSERT_EQ(decoded.sample(x, y, k),
                          ExpectedColour(source, c.options, c.bitsPerComponent, x, y, k))
                    << "pixel " << x << ", " << y << " component " << k;
            }
            if (alpha) {
                ASSERT_EQ(decoded.alpha(x, y), Scale(source.sample(x, y, source.channels - 1),
                                                     c.options.bitsPerSample, layout.alphaBits))
                    << "alpha " << x << ", " << y;
            }
        }
    }
    // Bits past the last pixel of a row are clear.
    const uint64_t used = uint64_t{layout.width} * layout.components() * layout.bitsPerComponent;
    // A row of 13 one-bit pixels leaves 13 % 8 = 5 bits used in its last byte, so the mask 0xff >>
    // 5 = 0x07 selects the three spare bits. Rows that end on a byte boundary have none to check.
    if (used % 8 != 0) {
        EXPECT_EQ(decoded.colorRows[0].back() & (0xff >> (used % 8)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffPixels, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Associated alpha divided out with exact rounding: multiplied by its alpha again and rounded,
// every colour sample gives back the stored premultiplied one, in every sample layout.
TEST(TiffAssociatedAlpha, UnpremultipliedSamplesGiveBackTheStoredOnes) {
    TempDir dir;
    for (const int bits : {8, 16}) {
        for (const bool separate : {false, true}) {
            for (const uint32_t tile : {0u, 16u}) {
                TiffOptions o;
                o.width = 37;
                o.height = 21;
                o.bitsPerSample = bits;
                o.alpha = TiffAlpha::Associated;
                o.separatePlanes = separate;
                o.tileSize = tile;
                // Strips are used when the image is not tiled. Five rows per strip leave a last
                // strip with a single row, as 21 = 4 * 5 + 1.
                o.rowsPerStrip = tile == 0 ? 5 : 0;
                const std::string path = dir.file("premultiplied.tif");
                const SourceImage source = WriteTiff(path, o);
                auto reader = imaging::formats::OpenTiffPixels(path);
                const DecodedImage decoded = ReadAllRows(*reader);
                const uint64_t maximum = MaxOf(bits);
                for (uint32_t y = 0; y < o.height; ++y) {
                    for (uint32_t x = 0; x < o.width; ++x) {
                        const uint64_t a = source.sample(x, y, 3);
                        // Stored alpha has 8 or 16 bits here and is handed out at the same depth,
                        // so it compares without scaling.
                        ASSERT_EQ(decoded.alpha(x, y), a);
                        for (int k = 0; k < 3; ++k) {
                            const uint64_t plain = decoded.sample(x, y, k);
                            ASSERT_LE(plain, maximum);
                            // At 8 bits, a stored 50 under alpha 100 is read as 128, and (128 *
                            // 100 + 127) / 255 gives 50 again. This relies on the writer keeping
                            // each colour at or below its alpha; a larger one could not be
                            // recovered from a value capped at the maximum.
                            ASSERT_EQ((plain * a + maximum / 2) / maximum, source.sample(x, y, k))
                                << bits << " bits, separate " << separate << ", tile " << tile
                                << ", pixel " << x << "," << y << " sample " << k;
                        }
                    }
                }
            }
        }
    }
}

// A 16-bit colour map whose every entry is a multiple of 257 or of 256 holds 8-bit values
// exactly; any other map is rounded to the nearest 8-bit value.
TEST(TiffColourMap, SixteenBitEntriesGiveTheirEightBitValues) {
    const struct {
        uint32_t factor;
        // Factor and offset turn each 8-bit palette value into a 16-bit map entry: 255 * 257 is
        // 65535, 255 * 256 is 65280. The last three pairs give maps that are not plain multiples
        // and must be rounded.
        uint32_t offset;
    } cases[] = {{257, 0}, {256, 0}, {256, 128}, {257, 100}, {255, 7}};
    TempDir dir;
    for (const auto& c : cases) {
        TiffOptions options;
        options.colour = TiffColour::Palette;
        options.colourMapFactor = c.factor;
        options.colourMapOffset = c.offset;
        const std::string path = dir.file("palette.tif");
        const SourceImage source = WriteTiff(path, options);
        auto reader = imaging::formats::OpenTiffPixels(path);
        const std::vector<uint8_t>& palette = reader->layout().palette;
        ASSERT_EQ(palette.size(), source.palette.size());
        // A zero offset identifies the exact maps only because the pairs that have one use factor
        // 256 or 257. A new pair such as 255 with offset 0 would need a different condition.
        const bool exact = c.offset == 0;
        for (size_t i = 0; i < palette.size(); ++i) {
            // Repeats the writer's arithmetic, cap included: 255 * 257 + 100 would be 65635 and is
            // held at 65535. For factor 255 and offset 7, the value 255 is stored as 65032, which
            // rounds to 253.
            const uint32_t stored =
                std::min<uint32_t>(65535, source.palette[i] * c.factor + c.offset);
            const uint32_t expected = exact ? source.palette[i] : (stored * 255 + 32767) / 65535;
            ASSERT_EQ(palette[i], expected) << c.factor << "+" << c.offset << " entry " << i;
        }
    }
}

// Kinds libtiff decodes itself to RGB: compared with its own RGBA decoding.
TEST(TiffPixelsDecodedByLibtiff, JpegAndYCbCrMatchLibtiff) {
    const TiffOptions cases[] = {
        Tiff([](auto& o) {
            o.compression = TiffCompression::Jpeg;
            o.width = 40;
            o.height = 24;
        }),
        Tiff([](auto& o) { o.colour = TiffColour::YCbCr; }),
    };
    TempDir dir;
    for (const TiffOptions& o : cases) {
        const std::string path = dir.file("decoded.tif");
        WriteTiff(path, o);
        const SourceImage reference = DecodeTiffRgba(path);
        auto reader = imaging::formats::OpenTiffPixels(path);
        const SourceImage pixels = ToDisplayed8(ReadAllRows(*reader));
        ASSERT_EQ(pixels.channels, 3);
        // The reference has four channels and the reader's output three, so the sizes must relate
        // as 4 to 3 before the two indices can run side by side. The fourth reference channel is
        // not compared.
        ASSERT_EQ(pixels.samples.size(), reference.samples.size() / 4 * 3);
        for (size_t i = 0, j = 0; i < pixels.samples.size(); i += 3, j += 4) {
            ASSERT_EQ(pixels.samples[i], reference.samples[j]) << i;
            ASSERT_EQ(pixels.samples[i + 1], reference.samples[j + 1]) << i;
            ASSERT_EQ(pixels.samples[i + 2], reference.samples[j + 2]) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fax data passed through

// Renders a one-page PDF holding `image` (CCITT data) with poppler at four pixels per image
// pixel and returns the grey value at the centre of each image pixel (0 black, 255 white), row
// after row. Poppler blends at pixel edges, so only the centres are sure.
std::vector<uint8_t> RenderFaxWithPoppler(const imaging::EncodedImage& image, TempDir& dir) {
    // The encoded data comes either as bytes in memory or, when those are empty, as ranges of the
    // original file that are joined here in order.
    std::vector<uint8_t> data = image.bytes;
    if (data.empty()) {
        std::ifstream in(image.path, std::ios::binary);
        for (const auto& [offset, length] : image.fileRanges) {
            std::vector<uint8_t> part(length);
            in.seekg(static_cast<std::streamoff>(offset));
            in.read(reinterpret_cast<char*>(part.data()), static_cast<std::streamsize>(length));
            data.insert(data.end(), part.begin(), part.end());
        }
    }
    const std::string w = std::to_string(image.width);
    const std::string h = std::to_string(image.height);
    // Scales the unit square of the image to w x h points, the size of the page, so one image
    // pixel covers one point.
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im Do Q";
    // An object's number is its position in this list plus one. References such as 5 0 R depend on
    // that order, so a new object belongs at the end.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode"
            " /DecodeParms << /K " +
            std::to_string(image.ccittK) + " /Columns " + w + " /Rows " + h + " /BlackIs1 " +
            (image.blackIs1 ? "true" : "false") + " /EncodedByteAlign " +
            (image.encodedByteAlign ? "true" : "false") + " >> /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + std::string(data.begin(), data.end()) +
            "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table
        // must point at its first byte.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        // A cross-reference entry must be exactly 20 bytes long: ten digits, a space, five digits,
        // a space, the letter n, then a space and the newline. With the terminating null that
        // makes 21, which fits the buffer.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const std::string pdfPath = dir.file("fax.pdf");
    WriteFileBytes(pdfPath, std::vector<uint8_t>(pdf.begin(), pdf.end()));
    int exitCode = -1;
    // At 288 dpi a point of 1/72 inch becomes 288 / 72 = 4 pixels, which gives the factor 4 used
    // below. pdftoppm appends the page number to the given name, hence fax-1.pgm.
    RunCommand("pdftoppm -r 288 -gray " + ShellQuote(pdfPath) + " " + ShellQuote(dir.file("fax")),
               &exitCode);
    EXPECT_EQ(exitCode, 0);
    std::ifstream in(dir.file("fax-1.pgm"), std::ios::binary);
    std::string magic;
    uint32_t width = 0;
    uint32_t height = 0;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Skips the single whitespace byte between the header and the binary samples. The extraction
    // above stops in front of it, and without this every sample would be shifted by one.
    in.get();
    EXPECT_EQ(magic, "P5");
    EXPECT_EQ(width, image.width * 4);
    EXPECT_EQ(height, image.height * 4);
    const std::vector<uint8_t> rendered{std::istreambuf_iterator<char>(in), {}};
    std::vector<uint8_t> centres;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            // Image pixel (3, 1) is read at column 3 * 4 + 2 = 14 of row 1 * 4 + 2 = 6. Should the
            // rendering be too short, at() throws instead of reading past its end.
            centres.push_back(rendered.at((size_t{y} * 4 + 2) * width + x * 4 + 2));
        }
    }
    return centres;
}

TEST(TiffPassThrough, SingleStripFaxDataRendersAsTheSource) {
    const TiffOptions cases[] = {
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG4;
            o.width = 61;
            o.height = 23;
        }),
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsBlack;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG4;
        }),
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG4;
            o.lsbFillOrder = true;
        }),
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG3;
        }),
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG3TwoD;
            o.width = 45;
        }),
    };
    for (const TiffOptions& o : cases) {
        SCOPED_TRACE(static_cast<int>(o.compression));
        // Each case gets its own directory because the renderer uses fixed file names. In a shared
        // one, a failed run could leave the picture of the previous case to be compared.
        TempDir dir;
        const std::string path = dir.file("fax.tif");
        const SourceImage source = WriteTiff(path, o);
        ImageFile file(path);
        const ImageInfo info = imaging::formats::ProbeTiff(file);
        const auto encoded = imaging::formats::PassThroughTiff(file, info);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(encoded->filter, imaging::PdfFilter::CcittFax);
        // PDF marks Group 4 by a negative K; both kinds of Group 3 use zero or a positive value.
        EXPECT_EQ(encoded->ccittK < 0, o.compression == TiffCompression::CcittG4);
        // Data in the usual bit order is referred to by its place in the file and leaves bytes
        // empty. With the reversed fill order the data is returned in memory instead.
        EXPECT_EQ(encoded->bytes.empty(), !o.lsbFillOrder);
        const std::vector<uint8_t> shown = RenderFaxWithPoppler(*encoded, dir);
        ASSERT_EQ(shown.size(), size_t{o.width} * o.height);
        for (uint32_t y = 0; y < o.height; ++y) {
            for (uint32_t x = 0; x < o.width; ++x) {
                const bool storedOne = source.sample(x, y, 0) != 0;
                // The stored bit means opposite things in the two photometric kinds: a 1 is black
                // for MinIsWhite and white for MinIsBlack. Wrong handling of blackIs1 would show
                // up here as an inverted picture.
                const bool black = o.colour == TiffColour::MinIsWhite ? storedOne : !storedOne;
                ASSERT_EQ(shown[size_t{y} * o.width + x], black ? 0 : 255) << x << ", " << y;
            }
        }
    }
}

TEST(TiffPassThrough, OtherDataIsDecoded) {
    // Each entry has one trait that rules out passing the data on: several strips, fill bits,
    // tiles, or a compression that is not fax at all.
    const TiffOptions cases[] = {
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG4;
            o.rowsPerStrip = 4; // strips of Group 4 cannot be joined
        }),
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG3;
            o.group3FillBits = true;
        }),
        Tiff([](auto& o) {
            o.colour = TiffColour::MinIsWhite;
            o.bitsPerSample = 1;
            o.compression = TiffCompression::CcittG4;
            o.tileSize = 16;
        }),
        Tiff([](auto& o) { o.compression = TiffCompression::Jpeg; }),
        TiffOptions{},
    };
    TempDir dir;
    for (const TiffOptions& o : cases) {
        const std::string path = dir.file("other.tif");
        WriteTiff(path, o);
        ImageFile file(path);
        // An empty result is the expected answer here, not an error; no exception may be thrown
        // for these valid files.
        EXPECT_FALSE(imaging::formats::PassThroughTiff(file, imaging::formats::ProbeTiff(file)));
    }
}

// ---------------------------------------------------------------------------------------------
// Bad input

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes with the lowest first: 08 00 00 00 gives 8. An offset beyond the data throws
// from at().
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b.at(at)} | uint32_t{b.at(at + 1)} << 8 | uint32_t{b.at(at + 2)} << 16 |
           uint32_t{b.at(at + 3)} << 24;
}

// Sets the value of `tag` in the first directory of a little-endian classic TIFF (the value
// must be stored inside its entry).
void PatchTag(std::vector<uint8_t>& b, uint16_t tag, uint32_t value) {
    // Bytes 4 to 7 of the header hold the offset of the first directory. That starts with a
    // two-byte entry count followed by entries of 12 bytes: tag at 0, type at 2, count at 4 and
    // value at 8.
    const size_t directory = Le32(b, 4);
    const size_t count = b.at(directory) | b.at(directory + 1) << 8;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if ((b.at(entry) | b.at(entry + 1) << 8) == tag) {
            uint16_t type = static_cast<uint16_t>(b.at(entry + 2) | b.at(entry + 3) << 8);
            // A SHORT field cannot hold such a value; 65536, for example, would be cut to 0.
            // Changing the type lets the entry use all four value bytes.
            if (type == 3 && value > 0xffff) {
                type = 4; // SHORT becomes LONG
                b.at(entry + 2) = 4;
            }
            for (size_t k = 0; k < (type == 3 ? 2u : 4u); ++k) {
                b.at(entry + 8 + k) = static_cast<uint8_t>(value >> (8 * k));
            }
            return;
        }
    }
    // Fails loudly, since a damage that changed nothing would leave a valid file and a misleading
    // result.
    throw std::runtime_error("tag not found");
}

TEST(TiffBadInput, EveryDamageIsAClearError) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool probeFails; // else only the pixels fail
    };
    // The edits assume the little-endian layout that PatchTag reads; b[7] is the top byte of the
    // directory offset. For the four-channel file below, the four 2-byte depths do not fit into an
    // entry, so patching tag 258 moves the offset of that list instead of changing a depth.
    const Case cases[] = {
        {"header only", [](Bytes& b) { b.resize(8); }, true},
        {"directory offset past the end", [](Bytes& b) { b[7] = 0x7f; }, true},
        {"zero width", [](Bytes& b) { PatchTag(b, 256, 0); }, true},
        {"absurd height", [](Bytes& b) { PatchTag(b, 257, 0x7fffffff); }, true},
        {"absurd width", [](Bytes& b) { PatchTag(b, 256, 0x00ffffff); }, true},
        {"strip past the end", [](Bytes& b) { PatchTag(b, 273, 0x7ffffff0); }, false},
        {"pixels cut off", [](Bytes& b) { PatchTag(b, 279, 0x7ffffff0); }, false},
        {"bits per sample list at 0", [](Bytes& b) { PatchTag(b, 258, 0); }, true},
        {"bits per sample list at 33", [](Bytes& b) { PatchTag(b, 258, 33); }, true},
        {"unknown photometric", [](Bytes& b) { PatchTag(b, 262, 99); }, false},
        {"one sample for RGB", [](Bytes& b) { PatchTag(b, 277, 1); }, false},
        {"unknown compression", [](Bytes& b) { PatchTag(b, 259, 0x7777); }, false},
    };
    TempDir dir;
    const std::string goodPath = dir.file("good.tif");
    WriteTiff(goodPath, Tiff([](auto& o) {
                  o.width = 64;
                  o.height = 16;
                  o.compression = TiffCompression::Lzw;
                  o.alpha = TiffAlpha::Unassociated;
              }));
    const Bytes good = ReadBytes(goodPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every damage starts from a fresh copy, so the cases do not add up.
        Bytes bytes = good;
        c.damage(bytes);
        const std::string path = dir.file("bad.tif");
        WriteFileBytes(path, bytes);
        // Records whether the probe returned, to be compared with probeFails afterwards. An
        // exception of another type is not caught and fails the test.
        bool probed = false;
        try {
            ImageFile file(path);
            imaging::formats::ProbeTiff(file);
            probed = true;
        } catch (const PtlException& e) {
            // Messages have to name the file, so that a user who handles many images can tell
            // which one is damaged.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        EXPECT_EQ(probed, !c.probeFails);
        try {
            // Opening and reading share one try block because the damage may be noticed in either
            // step. Even files that pass the probe must fail here.
            auto reader = imaging::formats::OpenTiffPixels(path);
            ReadAllRows(*reader);
            ADD_FAILURE() << "the damaged pixels were read";
        } catch (const PtlException& e) {
            EXPECT_TRUE(e.getErrorCode() == PtlException::CorruptImage ||
                        e.getErrorCode() == PtlException::UnsupportedImage)
                << e.getErrorCode() << " " << e.what();
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(TiffBadInput, TilesBeyondTheLimitAreRefused) {
    TempDir dir;
    const std::string path = dir.file("tiles.tif");
    WriteTiff(path, Tiff([](auto& o) { o.tileSize = 16; }));
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Tiles of 65536 x 65536 RGB pixels: 12 GB for one tile.
    PatchTag(bytes, 322, 65536);
    // Both sides exceed 0xffff, so PatchTag widens the entries to LONG if they were stored as
    // SHORT.
    PatchTag(bytes, 323, 65536);
    WriteFileBytes(path, bytes);
    try {
        auto reader = imaging::formats::OpenTiffPixels(path);
        ReadAllRows(*reader);
        ADD_FAILURE() << "the tiles were read";
    } catch (const PtlException& e) {
        // The refusal has to come from looking at the declared size; an OutOfMemory code would
        // mean that the huge buffer had been requested first.
        EXPECT_NE(e.getErrorCode(), PtlException::OutOfMemory) << e.what();
    }
}

} // namespace
} // namespace nimbra::test
