/*
 * Builds damaged, truncated or dishonest image files byte by byte and checks that the imaging
 * entry points refuse each with the right PtlException code and a message naming the file. The
 * helpers at the top assemble PNG chunks and JPEG segments in memory, and the tests write the
 * result into a TempDir made afresh for each case. Header damage must already fail in
 * ProbeImageFile, while damage in the image data may surface only once rows are read, so those
 * tests open and read inside the same checked call. The last tests take headers that are valid in
 * themselves but claim far more pixels than the limits or the file's length allow.
 */
#include "DecodedImage.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "JpegFixtures.h"
#include "Limits.h"
#include "PngFixtures.h"
#include "Probe.h"
#include "PtlException.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

namespace nimbra::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, as PNG stores its integers: 0x01020304 is appended as 01 02 03 04.
void Append32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// The length field counts the data alone, not the type or the checksum, so a chunk takes 12 bytes
// more than its data. Exactly four characters are read from the type.
Bytes PngChunk(const char* type, const Bytes& data) {
    Bytes chunk;
    Append32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the skip of 4. It has to be
    // computed before it is appended itself, while the chunk still ends with its data.
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    Append32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

// The 13 data bytes of a PNG header; the two zeros are the compression and filter methods. Nothing
// is validated, so that callers can pass impossible sizes, depths and colour types.
Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
           uint8_t interlace = 0) {
    Bytes data;
    Append32(data, width);
    Append32(data, height);
    data.insert(data.end(), {depth, colorType, 0, 0, interlace});
    return data;
}

// A PNG built from chunks: the signature, then each chunk.
Bytes Png(std::initializer_list<Bytes> chunks) {
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const Bytes& chunk : chunks) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

// The row suits only a 3 x 1 grey image of 8 bits. compress() takes the room available in size and
// replaces it with the bytes used, to which the buffer is then cut.
Bytes Idat() {
    const Bytes raw(4, 0); // one row of 3 grey pixels, filter 0
    Bytes packed(64);
    uLongf size = packed.size();
    compress(packed.data(), &size, raw.data(), raw.size());
    packed.resize(size);
    return PngChunk("IDAT", packed);
}

const Bytes kJpegSoi = {0xff, 0xd8};

// The frame segment's length of 11 counts itself (2), the precision (1), height and width (4), the
// component count (1) and one component (3). Height precedes width in the file, the reverse of the
// parameters. The frame argument is the marker's second byte and so selects the JPEG process.
Bytes JpegWithFrame(uint16_t width, uint16_t height, uint8_t frame = 0xc0, uint8_t precision = 8) {
    Bytes file = kJpegSoi;
    file.insert(file.end(), {0xff, frame, 0, 11, precision, uint8_t(height >> 8), uint8_t(height),
                             uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
    // A scan header of length 8 for the one component, then two bytes of scan data. There are no
    // tables and no end marker, so these files serve header checks and are not decodable pictures.
    file.insert(file.end(), {0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0x34});
    return file;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a test opens it.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// One way to spoil a path. make gets a path at which nothing exists yet and may leave it that way,
// as the missing file case does.
struct BadFile {
    const char* name;
    std::function<void(const std::string& path)> make;
    int code; // what probing and opening must throw
};

std::vector<BadFile> BadFiles() {
    // Each returned function holds its own copy of the bytes, because it runs after BadFiles() has
    // returned.
    const auto bytes = [](Bytes b) { return [b](const std::string& p) { WriteBytes(p, b); }; };
    // Content that matches no format is expected to be unsupported, while a recognised signature
    // with broken content is corrupt. PngChunk computes a matching checksum even for an impossible
    // header, so those cases test the bad value and not the checksum.
    return {
        {"missing file", [](const std::string&) {}, PtlException::CannotOpenImage},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         PtlException::CannotOpenImage},
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
         PtlException::CannotOpenImage},
        {"empty file", bytes({}), PtlException::UnsupportedImage},
        {"text", bytes({'h', 'e', 'l', 'l', 'o'}), PtlException::UnsupportedImage},
        {"png signature only", bytes(Png({})), PtlException::CorruptImage},
        {"png without image data", bytes(Png({PngChunk("IHDR", Ihdr(3, 1, 8, 0))})),
         PtlException::CorruptImage},
        {"png zero width", bytes(Png({PngChunk("IHDR", Ihdr(0, 1, 8, 0)), Idat()})),
         PtlException::CorruptImage},
        {"png absurd size",
         bytes(Png({PngChunk("IHDR", Ihdr(imaging::kMaxDimension + 1, 1, 8, 0)), Idat()})),
         PtlException::CorruptImage},
        {"png width beyond 31 bits",
         bytes(Png({PngChunk("IHDR", Ihdr(0xffffffff, 1, 8, 0)), Idat()})),
         PtlException::CorruptImage},
        {"png bad depth", bytes(Png({PngChunk("IHDR", Ihdr(3, 1, 3, 0)), Idat()})),
         PtlException::CorruptImage},
        {"png bad colour type", bytes(Png({PngChunk("IHDR", Ihdr(3, 1, 8, 5)), Idat()})),
         PtlException::CorruptImage},
        {"png 16-bit palette", bytes(Png({PngChunk("IHDR", Ihdr(3, 1, 16, 3)), Idat()})),
         PtlException::CorruptImage},
        {"png palette missing", bytes(Png({PngChunk("IHDR", Ihdr(3, 1, 8, 3)), Idat()})),
         PtlException::CorruptImage},
        {"png palette cut",
         bytes(Png({PngChunk("IHDR", Ihdr(3, 1, 8, 3)), PngChunk("PLTE", {1, 2, 3, 4}), Idat()})),
         PtlException::CorruptImage},
        {"png header checksum",
         [](const std::string& p) {
             Bytes file = Png({PngChunk("IHDR", Ihdr(3, 1, 8, 0)), Idat()});
             // The signature takes bytes 0 to 7, the chunk's length and type 8 to 15, its data 16
             // to 28 and its checksum 29 to 32. Byte 30 therefore spoils the checksum and leaves
             // the header values valid.
             file[30] ^= 0xff;
             WriteBytes(p, file);
         },
         PtlException::CorruptImage},
        {"png chunk past the end",
         [](const std::string& p) {
             Bytes file =
                 Png({PngChunk("IHDR", Ihdr(3, 1, 8, 0)), PngChunk("tEXt", Bytes(40, 'a'))});
             // The text chunk still states 40 bytes of data, but only 24 remain once its 4
             // checksum bytes and 16 data bytes are cut.
             file.resize(file.size() - 20);
             WriteBytes(p, file);
         },
         PtlException::CorruptImage},
        {"jpeg start marker only", bytes({0xff, 0xd8, 0xff}), PtlException::CorruptImage},
        {"jpeg zero width", bytes(JpegWithFrame(0, 5)), PtlException::CorruptImage},
        {"jpeg height after the data", bytes(JpegWithFrame(5, 0)), PtlException::UnsupportedImage},
        {"jpeg marker length cut", bytes({0xff, 0xd8, 0xff, 0xe0, 0x00}),
         PtlException::CorruptImage},
        {"jpeg marker length too small", bytes({0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01, 0xff, 0xd9}),
         PtlException::CorruptImage},
        {"jpeg scan before frame", bytes({0xff, 0xd8, 0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0}),
         PtlException::CorruptImage},
        {"jpeg garbage between markers", bytes({0xff, 0xd8, 0xff, 0xe0, 0, 2, 0x12, 0x34}),
         PtlException::CorruptImage},
    };
}

// The message must contain the path and the reason; the default empty reason is found in any
// string. Only PtlException is caught, so another exception type escapes and fails the test.
template <typename Call>
void ExpectFailure(const std::string& path, int code, Call call, const std::string& reason = "") {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), code) << e.what();
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
}

// A decoder that takes a bound instead of a size to check (dav1d's frame limit) is given the
// largest buffer the data check accepts: one byte more must be refused by that same check.
TEST(BadInput, TheBoundGivenToDecodersIsTheDataChecksOwn) {
    for (const uint64_t data : {uint64_t{0}, uint64_t{100}, uint64_t{32768}, uint64_t{1} << 20,
                                uint64_t{1} << 30, uint64_t{1} << 53, UINT64_MAX / 2}) {
        SCOPED_TRACE(data);
        const uint64_t bound = imaging::BufferBytesDataCanFill(data);
        EXPECT_GE(bound, imaging::kBufferBytesAllocatedAnyway);
        EXPECT_NO_THROW(imaging::CheckBuffersAgainstData("bound", bound, data, "image"));
        // At UINT64_MAX there is no larger value to try: bound + 1 would wrap to 0.
        if (bound != UINT64_MAX) {
            EXPECT_THROW(imaging::CheckBuffersAgainstData("bound", bound + 1, data, "image"),
                         PtlException);
        }
    }
}

TEST(BadInput, EveryDamagedHeaderIsAClearError) {
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        TempDir dir;
        const std::string path = dir.file("bad");
        bad.make(path);
        ExpectFailure(path, bad.code, [&] { imaging::ProbeImageFile(path); });
        ExpectFailure(path, bad.code, [&] { imaging::OpenImageForEmbedding(path); });
        ExpectFailure(path, bad.code, [&] { imaging::OpenPixelReader(path); });
    }
}

// Overwrites bytes in place; opening for both input and output keeps the rest of the file. fromEnd
// must not exceed the file size, since the subtraction is unsigned, and count must not exceed
// fromEnd or the file grows.
void CorruptImageData(const std::string& path, uint64_t fromEnd, size_t count) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(file.tellg());
    file.seekp(static_cast<std::streamoff>(size - fromEnd));
    const std::string garbage(count, '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(count));
}

// Damage past the header: embedding or reading the rows fails with CorruptImage, and nothing
// crashes or hands out made-up pixels.
TEST(BadInput, DamagedImageDataIsRefusedWhenRead) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        {"png data checksum",
         [](const std::string& p) {
             WritePng(p, {.width = 40, .height = 30});
             CorruptImageData(p, 30, 4);
         }},
        {"png cut in the data",
         [](const std::string& p) {
             WritePng(p, {.width = 40, .height = 30, .color = PngColor::Rgba});
             std::filesystem::resize_file(p, std::filesystem::file_size(p) - 40);
         }},
        {"interlaced png cut in the data",
         [](const std::string& p) {
             WritePng(p, {.width = 40, .height = 30, .interlaced = true});
             std::filesystem::resize_file(p, std::filesystem::file_size(p) - 40);
         }},
        {"jpeg cut in the data",
         [](const std::string& p) {
             WriteJpeg(p, {.width = 64, .height = 64, .color = JpegColor::Cmyk, .quality = 100});
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("bad");
        c.make(path);
        // An image opened for embedding may come without a pixel reader, in which case opening
        // must already have thrown. With a reader, the damage may show only while the rows are
        // read.
        ExpectFailure(path, PtlException::CorruptImage, [&] {
            imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
            if (opened.pixels) {
                ReadAllRows(*opened.pixels);
            }
        });
        ExpectFailure(path, PtlException::CorruptImage, [&] {
            auto reader = imaging::OpenPixelReader(path);
            ReadAllRows(*reader);
        });
    }
}

// JPEGs that PDF readers do not take and libjpeg cannot decode: described by the probe, refused
// as unsupported when embedded.
TEST(BadInput, JpegKindsWithoutADecoderAreUnsupported) {
    struct Case {
        const char* name;
        uint8_t frame;
        uint8_t precision;
    };
    for (const Case& c :
         {Case{"12-bit", 0xc0, 12}, Case{"lossless", 0xc3, 8}, Case{"hierarchical", 0xc5, 8}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("odd.jpg");
        WriteBytes(path, JpegWithFrame(5, 4, c.frame, c.precision));
        // The probe stands outside ExpectFailure because it must succeed here: an exception from
        // it fails the test.
        const imaging::ImageInfo info = imaging::ProbeImageFile(path);
        EXPECT_EQ(info.bitsPerComponent, c.precision);
        ExpectFailure(path, PtlException::UnsupportedImage,
                      [&] { imaging::OpenImageForEmbedding(path); });
    }
}

// An interlaced PNG must be decoded whole; one that would need more than the limit is refused
// before anything is decoded.
TEST(BadInput, HugeInterlacedPngIsRefused) {
    TempDir dir;
    const std::string path = dir.file("huge.png");
    // Both sides are exactly at the limit, so the dimension check that refuses kMaxDimension + 1
    // as corrupt does not apply. At 16-bit RGBA, 8 bytes a pixel, the decoded size is what gets
    // refused.
    WriteBytes(
        path, Png({PngChunk("IHDR", Ihdr(imaging::kMaxDimension, imaging::kMaxDimension, 16, 6, 1)),
                   Idat(), PngChunk("IEND", {})}));
    ExpectFailure(path, PtlException::ImageTooLarge, [&] { imaging::OpenPixelReader(path); });
}

// Images decoded whole whose file is far too short for them are refused before memory is taken.
TEST(BadInput, WholeImageClaimsBeyondTheFileAreRefused) {
    TempDir dir;
    const std::string png = dir.file("claims.png");
    // 8000 x 8000 RGBA pixels come to 256,000,000 bytes, against an IDAT of a few bytes. The
    // expected reason tells this refusal apart from other CorruptImage errors.
    WriteBytes(png,
               Png({PngChunk("IHDR", Ihdr(8000, 8000, 8, 6, 1)), Idat(), PngChunk("IEND", {})}));
    ExpectFailure(
        png, PtlException::CorruptImage, [&] { imaging::OpenPixelReader(png); }, "too short");

    const std::string gif = dir.file("claims.gif");
    // GIF sizes are little-endian: 0x80, 0x3e is 0x3e80, or 16000, for both screen and frame. The
    // 0x40 flag makes the frame interlaced, and its only data byte, 0x44, holds a clear code and a
    // single pixel.
    const Bytes gifBytes = {'G',  'I',  'F',  '8',  '9',  'a', 0x80, 0x3e, 0x80, 0x3e, 0x80, 0,
                            0,    0,    0,    0,    255,  255, 255,  0x2c, 0,    0,    0,    0,
                            0x80, 0x3e, 0x80, 0x3e, 0x40, 2,   1,    0x44, 0,    0x3b};
    WriteBytes(gif, gifBytes);
    // The header alone is sound, so probing reports the claimed width; only opening the pixels
    // compares the claim with the file.
    EXPECT_EQ(imaging::ProbeImageFile(gif).columns, 16000u);
    ExpectFailure(
        gif, PtlException::CorruptImage, [&] { imaging::OpenPixelReader(gif); }, "too short");
}

} // namespace
} // namespace nimbra::test
