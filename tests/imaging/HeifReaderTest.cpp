#include "DecodedImage.h"
#include "HeifFixtures.h"
#include "HevcHeifFixtures.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "PtlException.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

// Opening the file's pixels fails as damage, naming the file and saying `reason`.
void ExpectRefusedAsDamage(const std::string& path, const std::string& reason) {
    try {
        imaging::OpenPixelReader(path);
        ADD_FAILURE() << "decoded";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        EXPECT_EQ(e.imagePath(), path);
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
}

struct HeifCase {
    const char* name;
    HeifSpec spec;
};

TEST(Heif, HeicAndAvifDecodeAsHeifConvertDoes) {
    const std::vector<HeifCase> cases = {
        {"HEIC", {}},
        {"HEIC, alpha", {.alpha = true}},
        {"HEIC, lossless", {.lossless = true}},
        {"HEIC, lossless, alpha", {.lossless = true, .alpha = true}},
        {"HEIC, 10 bits", {.bitDepth = 10}},
        {"HEIC, turned", {.width = 32, .height = 16, .exifOrientation = 6}},
        // Not whole coding blocks: the coded picture is larger than the image and cropped.
        {"HEIC, 36 x 20", {.width = 36, .height = 20}},
        // HEVC codes a smooth picture in a few kilobytes: far less than a byte of data for every
        // kilobyte its decoding holds, and still a photo to convert.
        {"HEIC, 2560 x 1600 smooth", {.width = 2560, .height = 1600, .photo = true, .quality = 10}},
        {"AVIF", {.avif = true}},
        {"AVIF, alpha", {.avif = true, .alpha = true}},
        {"AVIF, lossless", {.avif = true, .lossless = true}},
        {"AVIF, lossless, alpha", {.avif = true, .lossless = true, .alpha = true}},
        {"AVIF, 12 bits, alpha", {.avif = true, .alpha = true, .bitDepth = 12}},
        {"AVIF, mirrored", {.avif = true, .exifOrientation = 5}},
    };
    for (const HeifCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.spec.avif ? "image.avif" : "image.heic");
        WriteHeif(path, c.spec, dir.path().string());
        if (c.spec.photo) {
            // What the case is for: fewer bytes than 1 in 1024 of the decoding's buffers.
            ASSERT_LT(std::filesystem::file_size(path) * 1024,
                      uint64_t{c.spec.width} * c.spec.height * 9);
        }
        const std::string png = dir.file("reference.png");
        DecodeHeifWithHeifConvert(path, png);
        const DecodedImage reference = ReadAllRows(*imaging::OpenPixelReader(png));

        const imaging::ImageInfo info = imaging::ProbeImageFile(path);
        EXPECT_EQ(info.type, c.spec.avif ? imaging::GraphicType::Avif : imaging::GraphicType::Heic);
        EXPECT_EQ(info.compression,
                  c.spec.avif ? imaging::Compression::Av1 : imaging::Compression::Hevc);
        // The size after the file's rotation, as the reference decoder hands it out.
        EXPECT_EQ(info.columns, reference.layout.width);
        EXPECT_EQ(info.rows, reference.layout.height);
        EXPECT_EQ(info.bitsPerComponent, c.spec.bitDepth);
        EXPECT_EQ(info.hasAlpha, c.spec.alpha);
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(info.documentPages, 1u);

        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        ASSERT_FALSE(opened.encoded.has_value());
        ASSERT_TRUE(opened.pixels);
        // libheif has applied the turn: the page must not turn the rows again.
        EXPECT_EQ(opened.pixels->layout().orientation, 1);
        const DecodedImage ours = ReadAllRows(*opened.pixels);
        EXPECT_EQ(ours.layout.width, reference.layout.width);
        EXPECT_EQ(ours.layout.height, reference.layout.height);
        EXPECT_EQ(ours.layout.bitsPerComponent, c.spec.bitDepth > 8 ? 16 : 8);
        EXPECT_EQ(ours.layout.bitsPerComponent, reference.layout.bitsPerComponent);
        EXPECT_EQ(ours.layout.alphaBits, reference.layout.alphaBits);
        EXPECT_TRUE(ours.colorRows == reference.colorRows);
        EXPECT_TRUE(ours.alphaRows == reference.alphaRows);
    }
}

TEST(Heif, ATurnedPhotoStandsUprightOnce) {
    TempDir dir;
    const std::string path = dir.file("turned.heic");
    WriteHeif(path, {.width = 32, .height = 16, .exifOrientation = 6}, dir.path().string());
    // Stored 32 wide; the file's rotation makes it 16 wide and 32 high, and nothing turns it
    // back or further.
    const imaging::ImageInfo info = imaging::ProbeImageFile(path);
    EXPECT_EQ(info.columns, 16u);
    EXPECT_EQ(info.rows, 32u);
    EXPECT_EQ(info.orientation, 1);
    // Stored, the left half is red and the top half green; turned a quarter clockwise, the
    // stored top left (red and green) is at the top right, the stored bottom left (red) at the
    // top left.
    const DecodedImage rows = ReadAllRows(*imaging::OpenPixelReader(path));
    EXPECT_EQ(rows.layout.orientation, 1);
    const auto bright = [&](uint32_t x, uint32_t y, int c) { return rows.sample(x, y, c) > 128; };
    EXPECT_TRUE(bright(15, 0, 0) && bright(15, 0, 1));
    EXPECT_TRUE(bright(0, 0, 0) && !bright(0, 0, 1));
    EXPECT_TRUE(!bright(0, 31, 0) && !bright(0, 31, 1));
}

TEST(Heif, DamagedDataFailsWithTheFileNamed) {
    TempDir dir;
    const std::string path = dir.file("cut.heic");
    WriteHeif(path, {.width = 64, .height = 48}, dir.path().string());
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 3);
    try {
        imaging::OpenPixelReader(path);
        ADD_FAILURE() << "a file cut short was decoded";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// The HEVC decoder allocates pictures for the size a sequence parameter set states, which a few
// hundred bytes can make gigapixels while the file declares a thumbnail (found by fuzz_heif: 567
// bytes that took 1.18 GB). Such a stream is refused before any decoder sees it.
TEST(Heif, AnHevcStreamCodingMoreThanItsImageIsRefusedBeforeDecoding) {
    enum class Where { Configuration, Data };
    struct Case {
        const char* name;
        Where where;
        uint32_t codedWidth;
        uint32_t codedHeight;
        const char* reason; // nullptr: decodes as the unchanged file does
    };
    const std::vector<Case> cases = {
        {"unchanged", Where::Configuration, 64, 64, nullptr},
        {"hvcC states 16384 x 16384", Where::Configuration, 16384, 16384,
         "it codes a picture of 16384 × 16384 for an image of 64 × 64"},
        {"the data states 16384 x 16384 before its slices", Where::Data, 16384, 16384,
         "it codes a picture of 16384 × 16384 for an image of 64 × 64"},
        {"a coding block wider than stated", Where::Configuration, 72, 64,
         "it codes a picture of 72 × 64 for an image of 64 × 64"},
        {"an SPS cut short", Where::Configuration, 0, 0, "a sequence parameter set cannot be read"},
    };
    TempDir dir;
    const std::string encoded = dir.file("encoded.heic");
    WriteHeif(encoded, {.width = 64, .height = 64}, dir.path().string());
    const HevcHeifParts original = ReadHevcHeifParts(encoded);
    ASSERT_EQ(original.width, 64u);
    const auto sps =
        std::find_if(original.configuration.begin(), original.configuration.end(),
                     [](const NalUnit& unit) { return HevcNalType(unit) == kHevcSpsType; });
    ASSERT_NE(sps, original.configuration.end());
    const std::string png = dir.file("reference.png");
    DecodeHeifWithHeifConvert(encoded, png);
    const DecodedImage reference = ReadAllRows(*imaging::OpenPixelReader(png));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HevcHeifParts parts = original;
        const NalUnit changed = c.codedWidth == 0
                                    ? NalUnit(sps->begin(), sps->begin() + 6)
                                    : WithCodedPictureSize(*sps, c.codedWidth, c.codedHeight);
        if (c.where == Where::Configuration) {
            parts.configuration[size_t(sps - original.configuration.begin())] = changed;
        } else {
            parts.data.insert(parts.data.begin(), changed);
        }
        const std::string path = dir.file("changed.heic");
        WriteHevcHeif(path, parts);
        // What the file declares is read as before: the probe does not decode.
        const imaging::ImageInfo info = imaging::ProbeImageFile(path);
        EXPECT_EQ(info.columns, 64u);
        EXPECT_EQ(info.rows, 64u);
        if (c.reason == nullptr) {
            const DecodedImage ours = ReadAllRows(*imaging::OpenPixelReader(path));
            EXPECT_EQ(ours.layout.width, reference.layout.width);
            EXPECT_EQ(ours.layout.height, reference.layout.height);
            EXPECT_TRUE(ours.colorRows == reference.colorRows);
            continue;
        }
        ExpectRefusedAsDamage(path, c.reason);
    }
}

// Found by fuzz_heif: files that made libheif or its decoders allocate gigabytes for a thumbnail
// (4.1 GB for a grid canvas of 28009 × 24934 declared 16 × 16; 1.27 GB for an AV1 frame of
// 24705 × 12546 in a 16 × 16 AVIF) or stop the program on an assertion (an identity image of an
// item that is no image). Each is refused as damaged, before libheif allocates or asserts.
TEST(Heif, FuzzFindingsAreRefusedAsDamage) {
    struct Case {
        const char* file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"grid-canvas-larger-than-image.heic",
         "damaged HEIF: a grid of 28009 × 24934 makes an image of 16 × 16"},
        // The descriptor runs past the idat box; libheif reads on into the file, 4096 × 4096.
        {"grid-descriptor-past-idat.heic",
         "damaged HEIF: a grid of 4096 × 4096 makes an image of 16 × 16"},
        {"av1-frame-larger-than-image.avif", "the AV1 data holds no picture that can be decoded"},
        {"identity-of-no-image.heic", "damaged HEIF: image 2 is made of item 1, which is no image"},
        // Two files one after the other: libheif described the images by the second meta box
        // here, and by the first one, whose grid of 99 tiles took 2.3 GB, when the second
        // ended in a damaged box.
        {"identity-in-the-last-meta-box.heic",
         "damaged HEIF: the file holds more than one meta box"},
        {"two-meta-boxes-grid-of-99.heic", "damaged HEIF: the file holds more than one meta box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path input =
            std::filesystem::path(__FILE__).parent_path() / "../fuzz/corpus/heif" / c.file;
        ASSERT_TRUE(std::filesystem::exists(input)) << input;
        EXPECT_EQ(imaging::ProbeImageFile(input.string()).columns, 16u);
        ExpectRefusedAsDamage(input.string(), c.reason);
    }
}

// Found by fuzz_heif: an AVIF whose AV1 data dav1d refuses. It is refused as damaged, naming the
// file (dav1d keeps a few bytes of it, which LeakSanitizer is told to pass over: see
// tests/lsan-suppressions.txt).
TEST(Heif, AnAv1StreamTheDecoderRefusesIsDamage) {
    const std::filesystem::path input =
        std::filesystem::path(__FILE__).parent_path() / "../fuzz/corpus/heif/damaged-av1-leak.avif";
    ASSERT_TRUE(std::filesystem::exists(input)) << input;
    EXPECT_EQ(imaging::ProbeImageFile(input.string()).type, imaging::GraphicType::Avif);
    try {
        imaging::OpenPixelReader(input.string());
        ADD_FAILURE() << "damaged AV1 data was decoded";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::CorruptImage) << e.what();
        EXPECT_EQ(e.imagePath(), input.string());
    }
}

} // namespace
} // namespace nimbra::test
