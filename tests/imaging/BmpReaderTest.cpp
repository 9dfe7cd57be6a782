/*
 * Writes BMP files in many variants and checks what the probe reports and which pixels the reader
 * returns. The table drives two parameterised tests: one compares the header description with the
 * expected values, the other decodes the file and compares it with the source image that the
 * writer returned. The remaining tests cover resolution, colour profiles and damage, mostly by
 * encoding a good file and patching bytes at fixed header offsets, so they depend on the 14-byte
 * file header being followed by a 40-byte info header.
 */
#include "BmpFixtures.h"
#include "DecodedImage.h"
#include "Formats.h"
#include "ImageFile.h"
#include "PtlException.h"
#include "TempDir.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorSpace;
using imaging::Compression;
using imaging::ImageFile;
using imaging::ImageInfo;

struct BmpCase {
    const char* name;
    BmpOptions options;
    ColorSpace colorSpace;
    Compression compression;
    // The widest colour channel: 6 for 5-6-5 masks, and 5 for 1555, where the alpha bit does not
    // count. For palette images it is the index width.
    int bitsPerComponent;
    bool hasAlpha; // as the header states it
};

BmpOptions Options(int bpp, BmpStorage storage, BmpHeaderKind header = BmpHeaderKind::Info) {
    BmpOptions o;
    o.bitsPerPixel = bpp;
    o.storage = storage;
    o.header = header;
    return o;
}

// Works on its own copy and returns it, so a table entry can adjust a few options within one
// expression. The change must take its argument by reference to have an effect.
BmpOptions With(BmpOptions o, auto change) {
    change(o);
    return o;
}

// Each entry runs through both parameterised tests. The names become part of the test names, so
// they must be unique and use only letters, digits and underscores.
const BmpCase kCases[] = {
    {"palette1", Options(1, BmpStorage::Palette), ColorSpace::Indexed, Compression::None, 1, false},
    {"palette2", Options(2, BmpStorage::Palette), ColorSpace::Indexed, Compression::None, 2, false},
    {"palette4", Options(4, BmpStorage::Palette), ColorSpace::Indexed, Compression::None, 4, false},
    {"palette8", Options(8, BmpStorage::Palette), ColorSpace::Indexed, Compression::None, 8, false},
    {"palette8_short", With(Options(8, BmpStorage::Palette), [](auto& o) { o.paletteColours = 5; }),
     ColorSpace::Indexed, Compression::None, 8, false},
    {"palette8_topdown", With(Options(8, BmpStorage::Palette), [](auto& o) { o.topDown = true; }),
     ColorSpace::Indexed, Compression::None, 8, false},
    {"os2_core8", Options(8, BmpStorage::Palette, BmpHeaderKind::Core), ColorSpace::Indexed,
     Compression::None, 8, false},
    {"os2_core24", Options(24, BmpStorage::Rgb, BmpHeaderKind::Core), ColorSpace::Rgb,
     Compression::None, 8, false},
    {"rle8", Options(8, BmpStorage::Rle), ColorSpace::Indexed, Compression::Rle8, 8, false},
    {"rle8_delta", With(Options(8, BmpStorage::Rle), [](auto& o) { o.rleDelta = true; }),
     ColorSpace::Indexed, Compression::Rle8, 8, false},
    {"rle4", Options(4, BmpStorage::Rle), ColorSpace::Indexed, Compression::Rle4, 4, false},
    {"rle4_wide",
     With(Options(4, BmpStorage::Rle),
          [](auto& o) {
              // A run's length is one byte, at most 255, so a row of 300 pixels cannot be stored
              // as a single run.
              o.width = 300;
              o.paletteColours = 9;
          }),
     ColorSpace::Indexed, Compression::Rle4, 4, false},
    {"rgb555", Options(16, BmpStorage::Rgb), ColorSpace::Rgb, Compression::None, 5, false},
    {"rgb565",
     With(Options(16, BmpStorage::BitFields),
          [](auto& o) {
              o.masks = {0xF800, 0x07E0, 0x001F, 0};
          }),
     ColorSpace::Rgb, Compression::None, 6, false},
    {"argb1555_v4",
     With(Options(16, BmpStorage::BitFields, BmpHeaderKind::V4),
          [](auto& o) {
              // Masks are in the order red, green, blue, alpha. The fourth is nonzero here, which
              // is why alpha is expected.
              o.masks = {0x7C00, 0x03E0, 0x001F, 0x8000};
          }),
     ColorSpace::RgbAlpha, Compression::None, 5, true},
    {"rgb24", Options(24, BmpStorage::Rgb), ColorSpace::Rgb, Compression::None, 8, false},
    {"rgb24_topdown_odd",
     With(Options(24, BmpStorage::Rgb),
          [](auto& o) {
              o.topDown = true;
              o.width = 1;
              o.height = 3;
          }),
     ColorSpace::Rgb, Compression::None, 8, false},
    {"xrgb32", Options(32, BmpStorage::Rgb), ColorSpace::Rgb, Compression::None, 8, false},
    {"bgra32_bitfields",
     With(Options(32, BmpStorage::BitFields),
          [](auto& o) {
              // Red sits in the second byte, green in the third and blue in the fourth, so a
              // reader that assumed the usual order instead of using the masks would swap colours.
              o.masks = {0x0000ff00, 0x00ff0000, 0xff000000, 0};
          }),
     ColorSpace::Rgb, Compression::None, 8, false},
    {"argb32_alphabitfields",
     With(Options(32, BmpStorage::BitFields),
          [](auto& o) {
              o.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
          }),
     ColorSpace::RgbAlpha, Compression::None, 8, true},
    {"argb32_v5",
     With(Options(32, BmpStorage::BitFields, BmpHeaderKind::V5),
          [](auto& o) {
              o.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
          }),
     ColorSpace::RgbAlpha, Compression::None, 8, true},
    {"argb32_v5_alpha_all_zero",
     With(Options(32, BmpStorage::BitFields, BmpHeaderKind::V5),
          [](auto& o) {
              o.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
              // The header still declares alpha, so the probe reports it, but the reader must drop
              // a channel that is zero throughout and return opaque colour.
              o.alpha = BmpOptions::Alpha::AllZero;
          }),
     ColorSpace::RgbAlpha, Compression::None, 8, true},
    {"argb32_v5_alpha_opaque",
     With(Options(32, BmpStorage::BitFields, BmpHeaderKind::V5),
          [](auto& o) {
              o.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
              o.alpha = BmpOptions::Alpha::AllOpaque;
          }),
     ColorSpace::RgbAlpha, Compression::None, 8, true},
};

class BmpReading : public ::testing::TestWithParam<BmpCase> {
protected:
    TempDir dir;
};

TEST_P(BmpReading, ProbeDescribesTheHeader) {
    const BmpCase& c = GetParam();
    const std::string path = dir.file("image.bmp");
    WriteBmp(path, c.options);
    ImageFile file(path);
    ASSERT_TRUE(imaging::formats::IsBmp(file.head(imaging::formats::kSignatureBytes)));
    const ImageInfo info = imaging::formats::ProbeBmp(file);
    EXPECT_EQ(info.columns, c.options.width);
    EXPECT_EQ(info.rows, c.options.height);
    EXPECT_EQ(info.bitsPerPixel, c.options.bitsPerPixel);
    EXPECT_EQ(info.bitsPerComponent, c.bitsPerComponent);
    EXPECT_EQ(info.colorSpace, c.colorSpace);
    EXPECT_EQ(info.compression, c.compression);
    EXPECT_EQ(info.hasAlpha, c.hasAlpha);
    EXPECT_EQ(info.xDpi, 72.0f);
    EXPECT_EQ(info.pageCount, 1u);
    // No variant may be embedded as it stands, the run-length ones included; all go through the
    // pixel reader.
    EXPECT_FALSE(imaging::formats::PassThroughBmp(file, info).has_value());
}

TEST_P(BmpReading, PixelsEqualTheSource) {
    const BmpCase& c = GetParam();
    const std::string path = dir.file("image.bmp");
    const SourceImage source = WriteBmp(path, c.options);
    auto reader = imaging::formats::OpenBmpPixels(path);
    const DecodedImage decoded = ReadAllRows(*reader);
    // Brings palette, 5-bit and 6-bit samples to a common 8-bit form, so that one comparison
    // serves all variants.
    const SourceImage pixels = ToDisplayed8(decoded);
    ASSERT_EQ(pixels.width, source.width);
    ASSERT_EQ(pixels.height, source.height);
    EXPECT_EQ(pixels.channels, source.channels);
    EXPECT_EQ(pixels.samples, source.samples);
    // Alpha survives decoding only if the file has an alpha mask and its values vary. With
    // argb32_v5_alpha_all_zero the probe says true, yet alphaBits must be 0.
    EXPECT_EQ(decoded.layout.alphaBits != 0, c.options.storage == BmpStorage::BitFields &&
                                                 c.options.masks[3] != 0 &&
                                                 c.options.alpha == BmpOptions::Alpha::Varying);
    if (decoded.layout.model == imaging::ColorModel::Indexed) {
        // Three bytes for every possible index, however few colours the file stores:
        // palette8_short has 5 colours but still gives 3 << 8 = 768 bytes.
        EXPECT_EQ(decoded.layout.palette.size(), size_t{3} << c.options.bitsPerPixel);
    }
    // All rows have been read by now, so one more must throw and not repeat or invent a row.
    EXPECT_THROW(
        reader->readRow(std::vector<uint8_t>(decoded.layout.colorRowBytes()).data(), nullptr),
        PtlException);
}

INSTANTIATE_TEST_SUITE_P(Variants, BmpReading, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpProbe, ResolutionFromPixelsPerMetre) {
    TempDir dir;
    const std::string path = dir.file("dpi.bmp");
    BmpOptions o;
    o.xPixelsPerMetre = 11811; // 300 dpi
    o.yPixelsPerMetre = 5906;  // 150 dpi
    WriteBmp(path, o);
    ImageFile file(path);
    const ImageInfo info = imaging::formats::ProbeBmp(file);
    EXPECT_NEAR(info.xDpi, 300.0f, 0.01f);
    // 5906 x 0.0254 is 150.0124, off by more than 0.01, so this tolerance is wider than the one
    // for 11811, which gives 299.9994.
    EXPECT_NEAR(info.yDpi, 150.0f, 0.02f);

    // A negative or zero resolution must fall back to 72 dpi on its own axis.
    o.xPixelsPerMetre = -5;
    o.yPixelsPerMetre = 0;
    WriteBmp(path, o);
    ImageFile again(path);
    const ImageInfo nonsense = imaging::formats::ProbeBmp(again);
    EXPECT_EQ(nonsense.xDpi, 72.0f);
    EXPECT_EQ(nonsense.yDpi, 72.0f);
}

TEST(BmpProbe, EmbeddedProfileIsKept) {
    TempDir dir;
    const std::string path = dir.file("icc.bmp");
    BmpOptions o;
    o.header = BmpHeaderKind::V5;
    // 132 bytes are the 128-byte ICC header and a tag count of zero. Offset 16 holds the colour
    // space of the profile's data, set to RGB to match the image.
    o.iccProfile.assign(132, 0);
    std::copy_n("RGB ", 4, o.iccProfile.begin() + 16);
    // A nonzero byte among the zeros, so that the comparison below also notices shifted content.
    o.iccProfile[100] = 0x5a;
    WriteBmp(path, o);
    ImageFile file(path);
    EXPECT_TRUE(imaging::formats::ProbeBmp(file).hasIccProfile);
    auto reader = imaging::formats::OpenBmpPixels(path);
    EXPECT_EQ(reader->layout().iccProfile, o.iccProfile);
}

// A damaged file and the error it must give.
struct BadBmp {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    int code;
};

// Overwrites four bytes low byte first, as BMP stores them: 40 becomes 28 00 00 00. It never grows
// the vector; at() throws if the position is outside.
void Set32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

TEST(BmpBadInput, EveryDamageIsAClearError) {
    using Bytes = std::vector<uint8_t>;
    // Offsets into the file: 10 is the start of the pixel data, 14 the header size, 18 the width,
    // 22 the height, 28 the bit depth and 30 the compression. Sizes are signed, so 0xfffffff0 is a
    // width of -16. A negative height means top-down, but 0x80000000 has no positive counterpart
    // in 32 bits and cannot simply be negated.
    const BadBmp cases[] = {
        {"cut in the header", [](Bytes& b) { b.resize(30); }, PtlException::CorruptImage},
        {"cut in the pixels", [](Bytes& b) { b.resize(b.size() - 20); },
         PtlException::CorruptImage},
        {"zero width", [](Bytes& b) { Set32(b, 18, 0); }, PtlException::CorruptImage},
        {"negative width", [](Bytes& b) { Set32(b, 18, 0xfffffff0); }, PtlException::CorruptImage},
        {"zero height", [](Bytes& b) { Set32(b, 22, 0); }, PtlException::CorruptImage},
        {"absurd height", [](Bytes& b) { Set32(b, 22, 0x80000000); }, PtlException::CorruptImage},
        {"absurd width", [](Bytes& b) { Set32(b, 18, 0x7fffffff); }, PtlException::CorruptImage},
        {"data offset inside headers", [](Bytes& b) { Set32(b, 10, 20); },
         PtlException::CorruptImage},
        {"data offset past the end", [](Bytes& b) { Set32(b, 10, 0x7fffffff); },
         PtlException::CorruptImage},
        {"unknown header size", [](Bytes& b) { Set32(b, 14, 41); }, PtlException::UnsupportedImage},
        {"odd bit depth", [](Bytes& b) { b[28] = 7; }, PtlException::CorruptImage},
        {"jpeg inside", [](Bytes& b) { Set32(b, 30, 4); }, PtlException::UnsupportedImage},
        {"rle with 24 bits", [](Bytes& b) { Set32(b, 30, 1); }, PtlException::CorruptImage},
    };
    TempDir dir;
    BmpOptions o;
    o.width = 40;
    o.height = 9;
    const Bytes good = EncodeBmp(o);
    for (const BadBmp& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that damage does not add up.
        Bytes bytes = good;
        c.damage(bytes);
        const std::string path = dir.file("bad.bmp");
        WriteFileBytes(path, bytes);
        try {
            ImageFile file(path);
            imaging::formats::ProbeBmp(file);
            ADD_FAILURE() << "probe accepted the file";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
        // The pixel reader is opened separately and must refuse the file too; only the exception
        // type is checked here, not the code.
        EXPECT_THROW(imaging::formats::OpenBmpPixels(path), PtlException);
    }
}

TEST(BmpBadInput, PaletteCutByThePixelDataIsPaddedWithBlack) {
    TempDir dir;
    BmpOptions o;
    o.bitsPerPixel = 8;
    o.storage = BmpStorage::Palette;
    o.paletteColours = 20;
    std::vector<uint8_t> bytes = EncodeBmp(o);
    // File header, info header and 20 palette entries of 4 bytes: the pixels start at 134. The
    // loop overwrites everything from there, row padding included.
    const size_t pixelStart = 14 + 40 + 20 * 4;
    for (size_t i = pixelStart; i < bytes.size(); ++i) {
        bytes[i] = 200; // an index the file has no colour for
    }
    const std::string path = dir.file("short.bmp");
    WriteFileBytes(path, bytes);
    auto reader = imaging::formats::OpenBmpPixels(path);
    const SourceImage pixels = ToDisplayed8(ReadAllRows(*reader));
    for (uint16_t sample : pixels.samples) {
        ASSERT_EQ(sample, 0);
    }
}

TEST(BmpBadInput, RunLengthDataThatOverrunsIsCutAtTheRow) {
    TempDir dir;
    BmpOptions o;
    o.width = 5;
    o.height = 3;
    o.bitsPerPixel = 8;
    o.storage = BmpStorage::Rle;
    o.paletteColours = 4;
    std::vector<uint8_t> bytes = EncodeBmp(o);
    const size_t dataOffset = 14 + 40 + 4 * 4;
    // Keeps the headers and the palette and drops the encoded rows, so that handwritten codes can
    // take their place.
    bytes.resize(dataOffset);
    // Row 0: a run of 200 pixels of index 1, then an absolute run of 7 (beyond the row), a
    // delta far outside the image, and no end-of-bitmap code.
    const std::vector<uint8_t> rle = {200, 1, 0, 0, 0, 7, 2, 2, 2, 2, 2, 2, 2, 0, 0, 2, 250, 250};
    bytes.insert(bytes.end(), rle.begin(), rle.end());
    // Offset 34 holds the size of the compressed data, which must match the new codes.
    Set32(bytes, 34, static_cast<uint32_t>(rle.size()));
    const std::string path = dir.file("overrun.bmp");
    WriteFileBytes(path, bytes);
    auto reader = imaging::formats::OpenBmpPixels(path);
    const DecodedImage decoded = ReadAllRows(*reader);
    // Bottom-up: the first stored row is the last one shown.
    for (uint32_t x = 0; x < 5; ++x) {
        // The run of 200 is cut to 5 pixels and must not spill into the next row. After the
        // end-of-line code, the literal run fills stored row 1 with 2 and loses its last two
        // values. The delta leaves stored row 2 untouched, so it shows index 0 at the top.
        EXPECT_EQ(decoded.sample(x, 2, 0), 1u);
        EXPECT_EQ(decoded.sample(x, 1, 0), 2u);
        EXPECT_EQ(decoded.sample(x, 0, 0), 0u);
    }

    // An absolute run cut off by the end of the data is an error.
    bytes.resize(dataOffset);
    // Announces 9 literal pixels but supplies only 2.
    const std::vector<uint8_t> cut = {0, 9, 1, 1};
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    Set32(bytes, 34, static_cast<uint32_t>(cut.size()));
    WriteFileBytes(path, bytes);
    // Codes that overrun a row are tolerated, but missing data is not, and the error must come
    // from opening, before a row is requested.
    EXPECT_THROW(imaging::formats::OpenBmpPixels(path), PtlException);
}

} // namespace
} // namespace nimbra::test
