/*
 * Checks that probing a file fills in the size and type of its list record, or leaves the record
 * alone when the file is no usable image. The PNG and BMP inputs are built in memory by small
 * encoders, so their sizes are known exactly. The fixture writes them into a temporary folder, and
 * ProbeImage then gets folder and name separately, as a list record stores them.
 */
#include "ProbeImage.h"

#include "QtPaths.h"
#include "TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace nimbra {
namespace {

using nimbra::test::QPath;

using Bytes = std::vector<uint8_t>;

// The highest byte goes first, as PNG requires: 0x01020304 is written as 01 02 03 04.
void PutBigEndian32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

// The lowest byte goes first, as BMP requires, and bytes beyond the given count are dropped. In
// four bytes, 2835 (0x0B13) becomes 13 0B 00 00.
void PutLittleEndian(Bytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length. Joining type and data first lets one crc32 call cover both.
void PutPngChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBigEndian32(out, uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBigEndian32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// An 8-bit RGB PNG of `columns` x `rows` grey pixels, written byte by byte.
Bytes TinyPng(uint32_t columns, uint32_t rows) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBigEndian32(header, columns);
    PutBigEndian32(header, rows);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // depth 8, RGB, deflate, no filter, no interlace
    PutPngChunk(png, "IHDR", header);
    Bytes raw;
    for (uint32_t row = 0; row < rows; ++row) {
        // Every PNG row starts with its own filter byte. An image of 3 x 2 pixels therefore has 2
        // * (1 + 9) = 20 bytes before compression.
        raw.push_back(0); // filter type None
        raw.insert(raw.end(), columns * 3, 0x80);
    }
    // The buffer starts at zlib's upper bound, and compress replaces packedSize with the length
    // really used. Without the resize, unused bytes would end up in the IDAT chunk.
    Bytes packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    PutPngChunk(png, "IDAT", packed);
    PutPngChunk(png, "IEND", {});
    return png;
}

// A bottom-up 24-bit BMP with a BITMAPINFOHEADER.
Bytes TinyBmp(uint32_t columns, uint32_t rows) {
    // BMP rows are padded to a multiple of four bytes: 3 columns need 9 bytes and take 12, 4
    // columns need 12 and take no padding.
    const uint32_t stride = (columns * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = stride * rows;
    Bytes bmp = {'B', 'M'};
    // The file size is 14 bytes of file header, 40 of info header and the pixels, so 78 for 3 x 2.
    // The pixel offset written below is the same sum without the pixels.
    PutLittleEndian(bmp, 14 + 40 + pixelBytes, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 14 + 40, 4);
    PutLittleEndian(bmp, 40, 4);
    PutLittleEndian(bmp, columns, 4);
    PutLittleEndian(bmp, rows, 4);
    PutLittleEndian(bmp, 1, 2);  // planes
    PutLittleEndian(bmp, 24, 2); // bits per pixel
    PutLittleEndian(bmp, 0, 4);  // no compression
    PutLittleEndian(bmp, pixelBytes, 4);
    PutLittleEndian(bmp, 2835, 4); // 72 dpi
    PutLittleEndian(bmp, 2835, 4);
    PutLittleEndian(bmp, 0, 4);
    PutLittleEndian(bmp, 0, 4);
    bmp.insert(bmp.end(), pixelBytes, 0x40);
    return bmp;
}

class ProbeImageTest : public ::testing::Test {
protected:
    // The folder text is built from this member, so it must stay declared before it. Each test
    // gets a new fixture object and with it a folder of its own.
    test::TempDir dir;
    QString folder = QPath(dir.path()) + "/";

    void write(const QString& name, const Bytes& bytes) {
        std::ofstream out((dir.path() / name.toStdString()).string(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

TEST_F(ProbeImageTest, FillsSizeAndTypeOfUsableImages) {
    const struct {
        QString name;
        Bytes bytes;
        uint32_t rows;
        uint32_t columns;
        uint32_t type;
    } cases[] = {
        {"tiny.png", TinyPng(3, 2), 2, 3, 0},
        {QStringLiteral("100% grün.png"), TinyPng(5, 7), 7, 5, 0},
        {"tiny.bmp", TinyBmp(3, 2), 2, 3, 4},
        {"png named as bmp.bmp", TinyPng(4, 1), 1, 4, 0},
    };
    for (const auto& c : cases) {
        write(c.name, c.bytes);
        ImageEntry entry{c.name, 0, 0, kImageTypeNotProbed, folder};
        ASSERT_TRUE(ProbeImage(folder, c.name, entry)) << c.name.toStdString();
        EXPECT_EQ(entry.rows, c.rows);
        EXPECT_EQ(entry.columns, c.columns);
        EXPECT_EQ(entry.imageType, c.type);
        EXPECT_EQ(entry.fileName, c.name) << "the probe changes only size and type";
        EXPECT_EQ(entry.folder, folder);
    }
}

TEST_F(ProbeImageTest, UnusableFilesLeaveTheRecordAsItWas) {
    Bytes truncated = TinyPng(3, 2);
    // Twenty bytes hold the signature, the IHDR length and type, and the width, so the file ends
    // just before the height.
    truncated.resize(20);
    write("truncated.png", truncated);
    write("empty.png", {});
    write("text.png", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    std::filesystem::create_directory(dir.path() / "folder.png");

    // No field has its default value, so a failed probe that resets the record is noticed just
    // like one that fills it in halfway.
    const ImageEntry before{"kept", 11, 22, 3, "/kept/"};
    for (const char* name :
         {"truncated.png", "empty.png", "text.png", "folder.png", "missing.png"}) {
        // Each file starts from a new copy, so a change made by one cannot carry over to the next.
        ImageEntry entry = before;
        EXPECT_FALSE(ProbeImage(folder, QString::fromLatin1(name), entry)) << name;
        EXPECT_EQ(entry, before) << name;
    }
}

} // namespace
} // namespace nimbra
