/*
 * Checks the JBIG2 probe, pixel reader and PDF pass-through against jbig2dec and against bitmaps
 * the tests generate. A file is either a stored scan or written into a TempDir; it then goes
 * through the probe, the row reader and the pass-through, whose streams are saved to disk and
 * decoded by jbig2dec on their own. Polarity is the recurring concern, since the reader gives 0
 * for black while the comparison data uses 1, so the reading helpers invert before comparing. The
 * last tests damage bytes at fixed offsets and require a PtlException with a given code.
 */
#include "BmpFixtures.h"
#include "DecodedImage.h"
#include "Formats.h"
#include "ImageFile.h"
#include "Jbig2Fixtures.h"
#include "PdfTools.h"
#include "PtlException.h"
#include "TempDir.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

namespace nimbra::test {
namespace {

using imaging::ImageFile;
using imaging::ImageInfo;

// NIMBRA_SHARED_FIXTURES is a string from the build, so the scans are found whatever the working
// directory is.
std::string Fixture(const std::string& name) {
    return std::string(NIMBRA_SHARED_FIXTURES) + "/jbig2/" + name;
}

// The reader's rows as a bitmap with 1 for black (the reader hands out 0 for black).
SourceImage ReadAsBitmap(const std::string& path) {
    auto reader = imaging::formats::OpenJbig2Pixels(path);
    const DecodedImage decoded = ReadAllRows(*reader);
    EXPECT_EQ(decoded.layout.model, imaging::ColorModel::Gray);
    EXPECT_EQ(decoded.layout.bitsPerComponent, 1);
    EXPECT_EQ(decoded.layout.alphaBits, 0);
    SourceImage image;
    image.width = decoded.layout.width;
    image.height = decoded.layout.height;
    image.channels = 1;
    image.bitDepth = 1;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            image.samples.push_back(decoded.sample(x, y, 0) == 0 ? 1 : 0);
        }
        // Bits past the last pixel are clear.
        if (image.width % 8 != 0) {
            // The mask covers the unused low bits of the last byte. At width 1201 the remainder is
            // 1 and 0xff >> 1 is 0x7f, so seven bits must be zero.
            EXPECT_EQ(decoded.colorRows[y].back() & (0xff >> (image.width % 8)), 0);
        }
    }
    return image;
}

// Counts the differing samples, so that a wrong page gives one failure with a number instead of
// one per pixel. The size checks come first because they end this helper before samples of
// different shapes are compared; the calling test goes on.
void ExpectSameBitmap(const SourceImage& actual, const SourceImage& expected) {
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    size_t differing = 0;
    for (size_t i = 0; i < actual.samples.size(); ++i) {
        differing += actual.samples[i] != expected.samples.at(i) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}

// Samples lie row after row with one channel, so shortening the vector drops rows from the bottom.
// An image that is already too short keeps its height and fails here, and again in
// ExpectSameBitmap.
SourceImage CroppedTo(SourceImage image, uint32_t height) {
    EXPECT_GE(image.height, height);
    image.height = std::min(image.height, height);
    image.samples.resize(size_t{image.width} * image.height);
    return image;
}

// The reader's rows turned to 1 for black, as jbig2dec writes them.
std::vector<std::vector<uint8_t>> ReadBlackRows(const std::string& path) {
    auto reader = imaging::formats::OpenJbig2Pixels(path);
    const imaging::PixelLayout layout = reader->layout();
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < layout.height; ++y) {
        std::vector<uint8_t> row(layout.colorRowBytes());
        reader->readRow(row.data(), nullptr);
        for (uint8_t& byte : row) {
            byte = static_cast<uint8_t>(~byte);
        }
        if (layout.width % 8 != 0) {
            // Inverting whole bytes has set the clear padding bits, so they are cleared again. At
            // width 2550 the remainder is 6, 0xff00 >> 6 is 0x3fc, and its low byte 0xfc keeps the
            // six pixels in use.
            row.back() &= static_cast<uint8_t>(0xff00 >> (layout.width % 8));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A pass-through either carries its bytes in memory or names ranges of the source file. The ranges
// are pairs of offset and length, joined in the order given, which gives the one stream a PDF
// would hold.
std::vector<uint8_t> StreamBytes(const imaging::EncodedImage& image) {
    if (!image.bytes.empty()) {
        return image.bytes;
    }
    std::vector<uint8_t> bytes;
    std::ifstream in(image.path, std::ios::binary);
    for (const auto& [offset, length] : image.fileRanges) {
        std::vector<uint8_t> part(length);
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(part.data()), static_cast<std::streamsize>(length));
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The jbig2dec arguments that decode the embedded streams of the pass-through on their own.
std::string PassThroughArguments(const std::string& path, TempDir& dir) {
    ImageFile file(path);
    const ImageInfo info = imaging::formats::ProbeJbig2(file);
    const auto encoded = imaging::formats::PassThroughJbig2(file, info);
    EXPECT_TRUE(encoded.has_value());
    if (!encoded) {
        // The optional is empty here and must not be dereferenced. A path that does not exist
        // makes the decoding in the calling test fail as well.
        return "/nonexistent";
    }
    EXPECT_EQ(encoded->filter, imaging::PdfFilter::Jbig2);
    EXPECT_EQ(encoded->width, info.columns);
    EXPECT_EQ(encoded->height, info.rows);
    const std::string page = dir.file("page.jb2e");
    WriteFileBytes(page, StreamBytes(*encoded));
    if (encoded->jbig2Globals.empty()) {
        // Without globals the page stream stands alone, and -e tells jbig2dec that it has no file
        // header.
        return "-e " + ShellQuote(page);
    }
    const std::string globals = dir.file("globals.jb2e");
    WriteFileBytes(globals, encoded->jbig2Globals);
    // Given two files, jbig2dec takes the first as the global segments and the second as the page,
    // so the order matters. Both files live in the caller's TempDir, which has to outlast the
    // decoding.
    return ShellQuote(globals) + " " + ShellQuote(page);
}

// ---------------------------------------------------------------------------------------------
// Real scans

struct RealCase {
    const char* file;
    // 0 where the file header leaves the number of pages unknown.
    uint32_t pages;
    uint32_t columns;
    uint32_t rows;
    float dpi; // 72 where the page information states no resolution
    // Whether the pass-through has to deliver segments apart from the page stream.
    bool hasGlobals;
};

const RealCase kRealCases[] = {
    {"003.jb2", 0, 2550, 3305, 300.0f, false},
    {"005.jb2", 0, 2544, 3330, 300.0f, false},
    {"20123110005.jb2", 2, 2541, 3291, 72.0f, true},
    {"20123110007.jb2", 3, 2541, 3285, 72.0f, true},
};

class Jbig2RealScans : public ::testing::TestWithParam<RealCase> {};

// Probes without decoding any pixels. The signature check looks at no more than the first
// kSignatureBytes of the file.
TEST_P(Jbig2RealScans, ProbeGivesTheFirstPage) {
    const RealCase& c = GetParam();
    ImageFile file(Fixture(c.file));
    ASSERT_TRUE(imaging::formats::IsJbig2(file.head(imaging::formats::kSignatureBytes)));
    const ImageInfo info = imaging::formats::ProbeJbig2(file);
    EXPECT_EQ(info.columns, c.columns);
    EXPECT_EQ(info.rows, c.rows);
    EXPECT_EQ(info.pageCount, c.pages);
    EXPECT_EQ(info.bitsPerComponent, 1);
    EXPECT_EQ(info.bitsPerPixel, 1);
    EXPECT_EQ(info.compression, imaging::Compression::Jbig2);
    EXPECT_EQ(info.colorSpace, imaging::ColorSpace::Monochrome);
    EXPECT_NEAR(info.xDpi, c.dpi, 0.1f);
    EXPECT_NEAR(info.yDpi, c.dpi, 0.1f);
}

TEST_P(Jbig2RealScans, PixelsEqualJbig2dec) {
    const RealCase& c = GetParam();
    TempDir dir;
    const auto expected = DecodeRowsWithJbig2dec(ShellQuote(Fixture(c.file)), dir.path().string());
    ASSERT_EQ(expected.size(), c.rows);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole pages of bytes.
    EXPECT_TRUE(ReadBlackRows(Fixture(c.file)) == expected);
}

// Decodes the original file and then the extracted streams with the same decoder, so a difference
// can come only from how the pass-through cut the file up. The first result is already in memory
// when the second decoding reuses the directory.
TEST_P(Jbig2RealScans, EmbeddedStreamsDecodeToTheSamePage) {
    const RealCase& c = GetParam();
    TempDir dir;
    const auto expected = DecodeRowsWithJbig2dec(ShellQuote(Fixture(c.file)), dir.path().string());
    ImageFile file(Fixture(c.file));
    const auto encoded =
        imaging::formats::PassThroughJbig2(file, imaging::formats::ProbeJbig2(file));
    ASSERT_TRUE(encoded.has_value());
    EXPECT_EQ(!encoded->jbig2Globals.empty(), c.hasGlobals);
    const auto embedded =
        DecodeRowsWithJbig2dec(PassThroughArguments(Fixture(c.file), dir), dir.path().string());
    ASSERT_EQ(embedded.size(), c.rows);
    EXPECT_TRUE(embedded == expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Jbig2RealScans, ::testing::ValuesIn(kRealCases),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // Test names may hold only letters, digits and underscores, so the
                             // name ends before the first dot: 003.jb2 becomes 003. Two files that
                             // differ only after that dot would clash.
                             return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------------------------------------
// Generated files: organisations and page information variants

struct GeneratedCase {
    const char* name;
    Jbig2Options options;
};

// Applies one change to default options and returns them, so that a table entry can be written as
// a single expression that shows just what differs from the defaults.
Jbig2Options Jbig2(auto change) {
    Jbig2Options o;
    change(o);
    return o;
}

const GeneratedCase kGeneratedCases[] = {
    {"sequential", Jbig2Options{}},
    {"random_access", Jbig2([](auto& o) { o.randomAccess = true; })},
    {"pages_unknown", Jbig2([](auto& o) { o.pagesUnknown = true; })},
    {"three_pages", Jbig2([](auto& o) { o.pages = 3; })},
    {"three_pages_random_access", Jbig2([](auto& o) {
         o.pages = 3;
         o.randomAccess = true;
     })},
    {"striped", Jbig2([](auto& o) { o.striped = true; })},
    {"unknown_data_length", Jbig2([](auto& o) { o.unknownDataLength = true; })},
    {"global_segment", Jbig2([](auto& o) { o.globalComment = true; })},
    {"resolution", Jbig2([](auto& o) {
         // 7874 * 0.0254 is 199.9996, within the test's tolerance of 0.01. The two axes differ so
         // that swapping them would show.
         o.xPixelsPerMetre = 7874; // 200 dpi
         o.yPixelsPerMetre = 3937; // 100 dpi
     })},
    {"wide", Jbig2([](auto& o) {
         // 1201 pixels take 151 bytes a row with a single pixel in the last one, which exercises
         // the padding bits.
         o.width = 1201;
         o.height = 3;
     })},
};

class Jbig2Generated : public ::testing::TestWithParam<GeneratedCase> {};

// Writes a file from the options and compares the source bitmap with three decodings of it: the
// reader's, jbig2dec's of the embedded streams and jbig2dec's of the whole file.
TEST_P(Jbig2Generated, ProbePixelsAndPassThroughAgree) {
    const Jbig2Options& o = GetParam().options;
    TempDir dir;
    const std::string path = dir.file("image.jb2");
    const SourceImage source = WriteJbig2(path, o);

    ImageFile file(path);
    const ImageInfo info = imaging::formats::ProbeJbig2(file);
    EXPECT_EQ(info.columns, o.width);
    EXPECT_EQ(info.rows, o.height);
    EXPECT_EQ(info.pageCount, o.pagesUnknown ? 0u : o.pages);
    // A resolution of 0 means none is stated, and the probe then reports 72 dpi. Otherwise pixels
    // per metre times 0.0254 gives dots per inch.
    EXPECT_NEAR(info.xDpi, o.xPixelsPerMetre == 0 ? 72.0f : o.xPixelsPerMetre * 0.0254f, 0.01f);
    EXPECT_NEAR(info.yDpi, o.yPixelsPerMetre == 0 ? 72.0f : o.yPixelsPerMetre * 0.0254f, 0.01f);

    ExpectSameBitmap(ReadAsBitmap(path), source);
    // jbig2dec keeps a striped page of unknown height as tall as its stripes may be; the page
    // ends at the last end-of-stripe row, where the reader and a PDF's /Height end it.
    ExpectSameBitmap(
        CroppedTo(DecodeWithJbig2dec(PassThroughArguments(path, dir), dir.path().string()),
                  source.height),
        source);
    ExpectSameBitmap(
        CroppedTo(DecodeWithJbig2dec(ShellQuote(path), dir.path().string()), source.height),
        source);
}

INSTANTIATE_TEST_SUITE_P(Variants, Jbig2Generated, ::testing::ValuesIn(kGeneratedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Jbig2PassThrough, SequentialPagesAreFileRangesWithoutEndSegments) {
    TempDir dir;
    const std::string path = dir.file("pages.jb2");
    WriteJbig2(path, Jbig2([](auto& o) { o.pages = 2; }));
    ImageFile file(path);
    const auto encoded =
        imaging::formats::PassThroughJbig2(file, imaging::formats::ProbeJbig2(file));
    ASSERT_TRUE(encoded.has_value());
    EXPECT_TRUE(encoded->bytes.empty());
    EXPECT_EQ(encoded->path, path);
    // Page information and generic region, one range: header (13 bytes) from byte 13 on.
    ASSERT_EQ(encoded->fileRanges.size(), 1u);
    EXPECT_EQ(encoded->fileRanges[0].first, 13u);
    const std::vector<uint8_t> bytes = StreamBytes(*encoded);
    // The page ends with the region's data: no end-of-page (type 49) header follows.
    EXPECT_EQ(encoded->dataSize(), bytes.size());
    // The 13 stands on both sides, so this asks for a range shorter than half the file: the second
    // page is not in it.
    EXPECT_LT(bytes.size() + 13, file.size() / 2 + 13);
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST(Jbig2BadInput, EveryDamageIsAClearError) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int code;
    };
    // Sequential, pages known: file header 13 bytes, page information header at 13 (flags at
    // 17, data length at 20, data at 24), region header at 43 (data at 54).
    const Case cases[] = {
        {"header only", [](Bytes& b) { b.resize(13); }, PtlException::CorruptImage},
        {"cut in a segment header", [](Bytes& b) { b.resize(20); }, PtlException::CorruptImage},
        {"cut in the page information", [](Bytes& b) { b.resize(30); }, PtlException::CorruptImage},
        {"cut in the region", [](Bytes& b) { b.resize(70); }, PtlException::CorruptImage},
        {"absurd data length", [](Bytes& b) { b[20] = 0x7f; }, PtlException::CorruptImage},
        {"short page information", [](Bytes& b) { b[23] = 4; }, PtlException::CorruptImage},
        {"bad referral count", [](Bytes& b) { b[18] = 0xa0; }, PtlException::CorruptImage},
        {"absurd long referral count",
         [](Bytes& b) {
             // The top three bits of byte 18 are 7, which selects the long form: the count is the
             // other 29 bits of bytes 18 to 21, here over 536 million. The case before has 5 in
             // those bits, which is not a valid count.
             b[18] = 0xff;
             b[19] = 0xff;
         },
         PtlException::CorruptImage},
        {"zero width", [](Bytes& b) { b[24] = b[25] = b[26] = b[27] = 0; },
         PtlException::CorruptImage},
        {"absurd width", [](Bytes& b) { b[24] = 0x7f; }, PtlException::CorruptImage},
        {"page beyond the memory limit",
         [](Bytes& b) {
             // Each side is 0x00100000. At one bit a pixel the page would take 128 GiB, so the
             // size is well formed but has its own error code.
             b[24] = 0x00; // 1048576 x 1048576
             b[25] = 0x10;
             b[26] = 0x00;
             b[27] = 0x00;
             b[28] = 0x00;
             b[29] = 0x10;
             b[30] = 0x00;
             b[31] = 0x00;
         },
         PtlException::ImageTooLarge},
        {"no page information", [](Bytes& b) { b[17] = 0x3e; }, PtlException::CorruptImage},
        {"garbage region data", [](Bytes& b) { std::fill(b.begin() + 54, b.end() - 22, 0xa5); },
         PtlException::CorruptImage},
    };
    TempDir dir;
    const std::string goodPath = dir.file("good.jb2");
    WriteJbig2(goodPath, Jbig2Options{});
    std::ifstream in(goodPath, std::ios::binary);
    const Bytes good{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(good[17], 48); // the page information segment, where the offsets above expect it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        const std::string path = dir.file("bad.jb2");
        WriteFileBytes(path, bytes);
        // The damage may show on opening or only while rows are read, so both are inside the try.
        try {
            auto reader = imaging::formats::OpenJbig2Pixels(path);
            DecodedImage decoded = ReadAllRows(*reader);
            ADD_FAILURE() << "the damaged file was read";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), c.code) << e.what();
            // The message must name the file, so that a user can tell which of many inputs is
            // broken.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(Jbig2BadInput, DecodingThatDoesNotEndIsAbandoned) {
    // Found by fuzzing: with these bytes of a real scan changed, its symbol dictionary's data
    // runs out and jbig2dec goes through empty height classes for minutes.
    const std::pair<size_t, uint8_t> changes[] = {
        {461, 0xbc},  {462, 0xc3},  {463, 0x7a},  {464, 0xc1},  {465, 0xfd},  {466, 0x60},
        {519, 0x94},  {720, 0x34},  {2669, 0xf2}, {2670, 0x9a}, {2671, 0x1b}, {2672, 0x4c},
        {2673, 0x31}, {2674, 0x88}, {2675, 0x8d}, {5216, 0x00}, {5217, 0x00}, {5218, 0x00},
        {5219, 0x00}, {5220, 0x00}, {5221, 0x00}, {5222, 0x27}, {5223, 0x00}, {5224, 0x00},
        {5225, 0xff}, {5226, 0xff},
    };
    std::vector<uint8_t> bytes = ReadFileBytes(Fixture("005.jb2"));
    for (const auto& [offset, value] : changes) {
        // at() throws if the scan is ever replaced by a shorter one, instead of writing past its
        // end.
        bytes.at(offset) = value;
    }
    TempDir dir;
    const std::string path = dir.file("endless.jb2");
    WriteFileBytes(path, bytes);
    try {
        // No row is read, so opening alone has to run into the limit and give up.
        imaging::formats::OpenJbig2Pixels(path);
        ADD_FAILURE() << "the damaged file was read";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        // The code is shared with other kinds of damage; the text shows that the step limit ended
        // the decoding.
        EXPECT_NE(std::string(e.what()).find("far more steps"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace nimbra::test
