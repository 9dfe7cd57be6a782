// Small files that claim huge images: memory follows what the file holds, not what it claims.

#include "BmpFixtures.h"
#include "BmpRle.h"
#include "ImageSource.h"
#include "PtlException.h"
#include "TempDir.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbra::imaging {
namespace {

using test::TempDir;

void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// Opening a reader on `bytes` is refused as too large, before the image is allocated.
void ExpectRefusedAsTooLarge(const std::vector<uint8_t>& bytes, const std::string& name) {
    TempDir dir;
    const std::string path = dir.file(name);
    test::WriteFileBytes(path, bytes);
    try {
        OpenPixelReader(path);
        ADD_FAILURE() << name << ": the reader was opened";
    } catch (const PtlException& e) {
        EXPECT_EQ(e.getErrorCode(), PtlException::ImageTooLarge) << name << ": " << e.what();
    }
}

// Stored rows 0 and 1 hold a run and a literal; a delta then moves 32 rows on and 16 columns in.
const std::vector<uint8_t> kRle8Codes = {
    5, 7,               // five pixels of 7
    0, 3, 1,  2,  3, 0, // literal 1 2 3, padded
    0, 0,               // end of line
    2, 9,               // two pixels of 9
    0, 2, 16, 32,       // delta: 16 columns right, 32 rows down
    3, 4,               // three pixels of 4
    0, 1,               // end of bitmap
};

// An 8-bit RLE BMP of `width` x `height` (bottom-up) with kRle8Codes as its data.
std::vector<uint8_t> ClaimingRleBmp(uint32_t width, uint32_t height) {
    std::vector<uint8_t> info;
    PutLittle(info, 40, 4);
    PutLittle(info, width, 4);
    PutLittle(info, height, 4);
    PutLittle(info, 1, 2);
    PutLittle(info, 8, 2);
    PutLittle(info, 1, 4); // BI_RLE8
    PutLittle(info, uint32_t(kRle8Codes.size()), 4);
    PutLittle(info, 2835, 4);
    PutLittle(info, 2835, 4);
    PutLittle(info, 256, 4);
    PutLittle(info, 0, 4);
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < 256; ++i) {
        palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    }
    const uint32_t dataOffset = uint32_t(14 + info.size() + palette.size());
    std::vector<uint8_t> file = {'B', 'M'};
    PutLittle(file, dataOffset + uint32_t(kRle8Codes.size()), 4);
    PutLittle(file, 0, 4);
    PutLittle(file, dataOffset, 4);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), kRle8Codes.begin(), kRle8Codes.end());
    return file;
}

TEST(BoundedMemoryTest, RleBmpRowsAreDecodedOneAtATimeInAnyOrder) {
    const uint32_t width = 40;
    BmpRleRows rows(kRle8Codes, width, 1000, false, "claim.bmp");
    std::vector<uint8_t> row(width);
    struct Case {
        uint32_t row;
        std::vector<std::pair<uint32_t, uint8_t>> set; // column, index; the rest 0
    } cases[] = {
        {33, {{18, 4}, {19, 4}, {20, 4}}}, // the delta keeps the column: 2 + 16
        {0, {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 1}, {6, 2}, {7, 3}}},
        {999, {}},
        {1, {{0, 9}, {1, 9}}},
        {2, {}},
    };
    for (const Case& c : cases) {
        std::fill(row.begin(), row.end(), uint8_t(0xee));
        rows.decodeRow(c.row, row.data());
        std::vector<uint8_t> expected(width, 0);
        for (const auto& [column, index] : c.set) {
            expected[column] = index;
        }
        EXPECT_EQ(row, expected) << "row " << c.row;
    }
}

// Runs `work` in a child process whose private memory may grow by `allowance` bytes at most;
// true when it ends normally. (A sanitizer's bookkeeping, mapped before, counts as there already.)
bool RunsWithin(uint64_t allowance, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        uint64_t dataKb = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmData:", 0) == 0) {
                dataKb = std::stoull(line.substr(7));
            }
        }
        const rlim_t limit = rlim_t(dataKb * 1024 + allowance);
        const rlimit data = {limit, limit};
        ::setrlimit(RLIMIT_DATA, &data);
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(BoundedMemoryTest, AHugeRleBmpClaimReadsByRowsInLittleMemory) {
    TempDir dir;
    // A gigabyte of pixels claimed by a file of about a kilobyte.
    const std::string path = dir.file("claim.bmp");
    test::WriteFileBytes(path, ClaimingRleBmp(32000, 32000));
    const bool ran = RunsWithin(uint64_t{256} << 20, [&path] {
        const auto reader = OpenPixelReader(path);
        std::vector<uint8_t> row(reader->layout().colorRowBytes());
        for (int y = 0; y < 3; ++y) { // the top rows: stored last, never reached by the codes
            std::fill(row.begin(), row.end(), uint8_t(0xee));
            reader->readRow(row.data(), nullptr);
            if (std::count(row.begin(), row.end(), 0) != std::ptrdiff_t(row.size())) {
                throw std::runtime_error("not index 0");
            }
        }
    });
    EXPECT_TRUE(ran);
    // What decoding the whole image at once would take is more than allowed.
    EXPECT_FALSE(RunsWithin(uint64_t{256} << 20, [] {
        std::vector<uint8_t> whole(size_t{32000} * 32000, 1);
        if (whole[12345] != 1) {
            throw std::runtime_error("unreachable");
        }
    }));
}

// A JBIG2 file of a page information segment alone: a page of `width` x `height`, no regions.
std::vector<uint8_t> ClaimingJbig2(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = {0x97, 'J', 'B', '2', 0x0d, 0x0a, 0x1a, 0x0a, 0x01};
    PutBig(file, 1, 4); // one page
    auto segment = [&file](uint32_t number, uint8_t type, uint8_t page,
                           const std::vector<uint8_t>& data) {
        PutBig(file, number, 4);
        file.push_back(type);
        file.push_back(0); // refers to no segment
        file.push_back(page);
        PutBig(file, uint32_t(data.size()), 4);
        file.insert(file.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> pageInfo;
    PutBig(pageInfo, width, 4);
    PutBig(pageInfo, height, 4);
    PutBig(pageInfo, 0, 4);
    PutBig(pageInfo, 0, 4);
    pageInfo.insert(pageInfo.end(), {0, 0, 0});
    segment(0, 48, 1, pageInfo);
    segment(1, 49, 1, {});
    segment(2, 51, 0, {});
    return file;
}

TEST(BoundedMemoryTest, AJbig2PageIsNotAllocatedBeyondWhatItsDataCanFill) {
    // 200 MB of page for about fifty bytes.
    ExpectRefusedAsTooLarge(ClaimingJbig2(40000, 40000), "claim.jb2");
    // A page of ordinary size with as little data still decodes: blank.
    TempDir dir;
    const std::string path = dir.file("claim.jb2");
    test::WriteFileBytes(path, ClaimingJbig2(2480, 3508));
    const auto reader = OpenPixelReader(path);
    EXPECT_EQ(reader->layout().height, 3508u);
}

// Found by fuzzing: a 51-byte PNG whose eXIf chunk claims 1.9 GB. libpng reads such chunks whole;
// the reader lets it allocate no more than a real chunk needs.
const std::vector<uint8_t> kPngClaimingAHugeChunk = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
    0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0c, 0x10, 0x02,
    0x00, 0x00, 0x00, 0xb4, 0x15, 0x76, 0x95, 0x70, 0x48, 0x59, 0x73, 0x65, 0x58,
    0x49, 0x66, 0x00, 0x00, 0xb1, 0x8f, 0x00, 0x0f, 0xc9, 0x7c, 0x60, 0x82,
};

TEST(BoundedMemoryTest, APngChunkClaimingGigabytesIsRefusedBeforeItIsAllocated) {
    TempDir dir;
    const std::string path = dir.file("claim.png");
    test::WriteFileBytes(path, kPngClaimingAHugeChunk);
    try {
        OpenPixelReader(path);
        ADD_FAILURE() << "the PNG was read";
    } catch (const PtlException& e) {
        // Refused for the chunk's length, before libpng allocated it and failed to fill it.
        EXPECT_NE(std::string(e.what()).find("runs past the end of the file"), std::string::npos)
            << e.what();
    }
}

// Found by fuzzing: a 157-byte JPEG 2000 codestream claiming 65090 x 58 pixels in three
// components, which OpenJPEG would decode into tiles of hundreds of megabytes.
const std::vector<uint8_t> kJ2kClaimingALargeImage = {
    0xff, 0x4f, 0xff, 0x51, 0x00, 0x2f, 0x00, 0x00, 0x00, 0x00, 0xfe, 0x42, 0x00, 0x00, 0x00, 0x3a,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x0c,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0f, 0x01, 0x01, 0x0f, 0x01, 0x01,
    0x0f, 0x01, 0x01, 0xff, 0x52, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x04, 0x04, 0x00,
    0x01, 0xff, 0x5c, 0x00, 0x07, 0x40, 0x80, 0x32, 0x88, 0x90, 0xff, 0x64, 0x00, 0x25, 0x00, 0x01,
    0x43, 0x72, 0x65, 0x61, 0x74, 0x65, 0x64, 0x20, 0x62, 0x79, 0x20, 0x4f, 0x70, 0x65, 0x6e, 0x4a,
    0x50, 0x45, 0x47, 0x20, 0x76, 0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e, 0x20, 0x32, 0x2e, 0x35, 0x2c,
    0x30, 0xff, 0x90, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x01, 0xff, 0x93, 0xcf,
    0xfc, 0x10, 0x18, 0x11, 0x50, 0x54, 0x88, 0xa0, 0xec, 0xd8, 0xa0, 0x03, 0x83, 0xf5, 0x5d, 0xbd,
    0xd8, 0xc0, 0x13, 0xcd, 0xfe, 0x9a, 0xac, 0xb3, 0x80, 0x80, 0x80, 0xff, 0xd9,
};

// Found by fuzzing: 146 bytes claiming 66 x 36409 pixels (7 MB of samples) in 15,175 tiles of
// 16 x 12, whose coding parameters alone made OpenJPEG take 180 MB.
const std::vector<uint8_t> kJ2kClaimingManyTiles = {
    0xff, 0x4f, 0xff, 0x51, 0x00, 0x2f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x8e,
    0x39, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
    0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x05, 0x01, 0x01,
    0x0b, 0x01, 0x01, 0x92, 0x01, 0x01, 0xff, 0x52, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x01, 0x04, 0x04, 0x00, 0x01, 0xff, 0x5c, 0x00, 0x07, 0x40, 0x80, 0x33, 0x88, 0x90, 0xff,
    0x43, 0x72, 0x65, 0x61, 0x74, 0x79, 0x20, 0x4f, 0x70, 0x65, 0x6e, 0xb6, 0xaf, 0xba, 0xb8,
    0x9a, 0x8d, 0x8c, 0x95, 0x6f, 0x6e, 0x20, 0x31, 0x2e, 0x35, 0x7e, 0x30, 0xff, 0x90, 0x00,
    0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2a, 0x00, 0x01, 0xff, 0x93, 0xcf, 0xfc, 0x10, 0x18,
    0x11, 0x50, 0x54, 0x88, 0xa0, 0xec, 0xd8, 0xa0, 0x03, 0x83, 0xf5, 0x5d, 0xbd, 0xd8, 0xc0,
    0x13, 0xcd, 0xfe, 0x9a, 0x8c, 0xb3, 0x80, 0x80, 0x80, 0xff, 0xd9,
};

// Found by fuzzing: 254 bytes of TIFF whose rows claim 545 MB each; the reader's row buffers
// took over 1 GB before the first row failed to decode.
const std::vector<uint8_t> kTiffClaimingHugeRows = {
    0x49, 0x49, 0x2a, 0x00, 0x3e, 0x00, 0x00, 0x00, 0x00, 0x25, 0x4a, 0x6f, 0x94, 0xb9, 0xde, 0x03,
    0x8b, 0x65, 0x49, 0x6f, 0x28, 0xfd, 0xd7, 0x23, 0xb1, 0x95, 0xca, 0xf1, 0x18, 0x3f, 0x66, 0x8d,
    0xb4, 0xdb, 0x02, 0x2f, 0x57, 0x7f, 0xa7, 0xcf, 0xf7, 0x1f, 0x47, 0x6f, 0x94, 0xbd, 0xe6, 0x0f,
    0x38, 0x61, 0x8a, 0xb3, 0xdc, 0xf9, 0x23, 0x4d, 0x77, 0xa1, 0xcb, 0xf5, 0x1f, 0x49, 0x0c, 0x00,
    0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x21, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x08, 0x00, 0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x06, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x12, 0x01, 0x03, 0x01, 0x07, 0xff, 0xff, 0xff,
    0x00, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xfc, 0xff, 0x00,
    0x00, 0x00, 0x16, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x11, 0x11,
    0x11, 0x17, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x37, 0x00, 0x00, 0x00, 0x1c, 0x01, 0x03,
    0x00, 0x01, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x40, 0x01, 0x03, 0x00, 0x00, 0x03, 0x00,
    0x00, 0xd4, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x05, 0x16, 0x16, 0x27, 0x27, 0x38,
    0x38, 0x49, 0x49, 0x5a, 0xe2, 0xf3, 0xf3, 0x04, 0x04, 0x15, 0x02, 0x02, 0x13, 0x13, 0x24, 0x24,
    0x35, 0x35, 0x46, 0x46, 0x57, 0x57, 0x68, 0x68, 0x79, 0x70, 0x70, 0x79, 0x8a, 0x8a,
};

TEST(BoundedMemoryTest, TiffRowBuffersAreNotAllocatedBeyondWhatTheDataCanFill) {
    ExpectRefusedAsTooLarge(kTiffClaimingHugeRows, "claim.tif");
}

TEST(BoundedMemoryTest, AJpeg2000ImageIsNotDecodedBeyondWhatItsDataCanFill) {
    ExpectRefusedAsTooLarge(kJ2kClaimingALargeImage, "large-image.j2k");
    ExpectRefusedAsTooLarge(kJ2kClaimingManyTiles, "many-tiles.j2k");
}

} // namespace
} // namespace nimbra::imaging
