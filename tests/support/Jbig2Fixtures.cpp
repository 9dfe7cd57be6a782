/*
 * Builds JBIG2 files byte by byte and decodes such files with the jbig2dec command for comparison.
 * WriteJbig2 draws a bitmap per page, has libtiff code it as Group 4 fax data through a temporary
 * TIFF, and wraps the result in a list of segments. Only once that list is complete is it laid
 * out, either with each header next to its data or with all headers first. On the decoding side
 * jbig2dec writes a PBM file, which is read as packed rows and, if wanted, unpacked to one sample
 * per pixel.
 */
#include "Jbig2Fixtures.h"

#include "BmpFixtures.h"
#include "TempDir.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <tiffio.h>

namespace nimbra::test {

namespace {

// Segment types as the JBIG2 standard numbers them. All are below 64, so the two high bits of the
// header's flags byte stay clear, and a clear bit 6 announces the one-byte page number that Header
// writes.
constexpr uint8_t kImmediateGenericRegion = 38;
constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kEndOfPage = 49;
constexpr uint8_t kEndOfStripe = 50;
constexpr uint8_t kEndOfFile = 51;
constexpr uint8_t kExtension = 62;

void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

SourceImage MakeBitmap(uint32_t width, uint32_t height) {
    SourceImage image;
    image.width = width;
    image.height = height;
    image.channels = 1;
    image.bitDepth = 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Text-like strokes: runs of black of varying lengths, a frame, a diagonal.
            const bool frame = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
            // Integer division makes blocks 3 wide and 2 high: pixel (9, 4) gives 3 + 2 = 5 and is
            // black, (4, 2) gives 1 + 1 = 2 and stays white.
            const bool stroke = ((x / 3 + y / 2) % 5 == 0) || x == y;
            image.samples.push_back(frame || stroke ? 1 : 0);
        }
    }
    return image;
}

// The bitmap coded with MMR (T.6), as libtiff's Group 4 coder writes it.
std::vector<uint8_t> EncodeMmr(const SourceImage& bitmap, const std::string& scratch) {
    {
        // This scope ends before the file is read again: TIFFClose is what flushes the last strip
        // and the directory to disk.
        std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(scratch.c_str(), "w"), TIFFClose);
        if (!tiff) {
            throw std::runtime_error("cannot create " + scratch);
        }
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, bitmap.width);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, bitmap.height);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // A 1 bit means black here, as in the bitmap, so the rows go in without inversion.
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip holds the whole image, so reading raw strip 0 below yields the complete fax
        // data in one piece.
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, bitmap.height);
        for (uint32_t y = 0; y < bitmap.height; ++y) {
            std::vector<uint8_t> row = bitmap.packedRow(y, 0, 1, 1);
            TIFFWriteScanline(tiff.get(), row.data(), y, 0);
        }
    }
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(TIFFOpen(scratch.c_str(), "r"), TIFFClose);
    std::vector<uint8_t> data(static_cast<size_t>(TIFFRawStripSize(tiff.get(), 0)));
    // The raw read returns the coded bytes as stored, without decoding them.
    TIFFReadRawStrip(tiff.get(), 0, data.data(), static_cast<tmsize_t>(data.size()));
    return data;
}

// One segment before layout. Page 0 marks a segment that belongs to no single page, such as the
// global comment and the end of file. `unknownLength` changes only the length field in the header;
// the data is still written in full.
struct Segment {
    uint32_t number;
    uint8_t type;
    uint32_t page;
    std::vector<uint8_t> data;
    bool unknownLength = false;
};

// Always 11 bytes: number (4), type (1), referred-to count (1), page (1) and data length (4).
std::vector<uint8_t> Header(const Segment& s) {
    std::vector<uint8_t> out;
    PutBe32(out, s.number);
    out.push_back(s.type);
    out.push_back(0); // no referred-to segments
    out.push_back(static_cast<uint8_t>(s.page));
    PutBe32(out, s.unknownLength ? 0xffffffff : static_cast<uint32_t>(s.data.size()));
    return out;
}

} // namespace

SourceImage WriteJbig2(const std::string& path, const Jbig2Options& o) {
    const SourceImage bitmap = MakeBitmap(o.width, o.height);

    std::vector<Segment> segments;
    // Shared by all pages, so segment numbers rise from 0 in file order without gaps.
    uint32_t number = 0;
    if (o.globalComment) {
        std::vector<uint8_t> comment;
        PutBe32(comment, 0x20000000); // ASCII comment extension
        // The explicit length 11 keeps the embedded zeros; without it the string would end after
        // "key". Each of name and value ends in a zero, and one more zero closes the list.
        for (char c : std::string("key\0value\0\0", 11)) {
            comment.push_back(static_cast<uint8_t>(c));
        }
        segments.push_back({number++, kExtension, 0, comment});
    }
    for (uint32_t page = 1; page <= o.pages; ++page) {
        // Page 1 always has the plain height, so the returned bitmap matches it. With height 21,
        // page 3 gets 21 + 2 * 2 = 25 rows.
        const uint32_t height = o.pagesDiffer ? o.height + 2 * (page - 1) : o.height;
        const std::vector<uint8_t> mmr = EncodeMmr(MakeBitmap(o.width, height), path + ".mmr.tif");
        std::remove((path + ".mmr.tif").c_str());
        std::vector<uint8_t> info;
        PutBe32(info, o.width);
        PutBe32(info, o.striped ? 0xffffffff : height);
        PutBe32(info, o.xPixelsPerMetre);
        PutBe32(info, o.yPixelsPerMetre);
        info.push_back(0);
        // The two bytes form one 16-bit field: the top bit says the page is striped, the rest is
        // the largest stripe height, here 0x0040.
        info.push_back(o.striped ? 0x80 : 0);
        info.push_back(o.striped ? 0x40 : 0); // stripes of at most 64 rows
        segments.push_back({number++, kPageInformation, page, info});

        std::vector<uint8_t> region;
        PutBe32(region, o.width);
        PutBe32(region, height);
        PutBe32(region, 0);
        PutBe32(region, 0);
        region.push_back(0); // combination operator OR
        // With the MMR flag set no adaptive template bytes follow, so the fax data starts right
        // after this byte.
        region.push_back(1); // MMR
        region.insert(region.end(), mmr.begin(), mmr.end());
        Segment generic{number++, kImmediateGenericRegion, page, region};
        // Without a length a reader has to find the end by itself: MMR data is then closed by two
        // zero bytes and the region's real row count.
        if (o.unknownDataLength) {
            generic.unknownLength = true;
            generic.data.insert(generic.data.end(), {0, 0});
            PutBe32(generic.data, height);
        }
        segments.push_back(generic);
        if (o.striped) {
            std::vector<uint8_t> end;
            // The end-of-stripe segment names the last row, counted from 0: for 21 rows it holds
            // 20, from which a reader learns the height that the page information left open.
            PutBe32(end, height - 1);
            segments.push_back({number++, kEndOfStripe, page, end});
        }
        segments.push_back({number++, kEndOfPage, page, {}});
    }
    segments.push_back({number++, kEndOfFile, 0, {}});

    std::vector<uint8_t> out = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    // Bit 0 means sequential, bit 1 means page count unknown. The defaults give 1; random access
    // with an unknown count gives 2 and drops the count field below.
    out.push_back(static_cast<uint8_t>((o.randomAccess ? 0 : 1) | (o.pagesUnknown ? 2 : 0)));
    if (!o.pagesUnknown) {
        PutBe32(out, o.pages);
    }
    for (const Segment& s : segments) {
        const std::vector<uint8_t> header = Header(s);
        out.insert(out.end(), header.begin(), header.end());
        if (!o.randomAccess) {
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    // The data parts follow in the same order as their headers, which is how a reader matches
    // them.
    if (o.randomAccess) {
        for (const Segment& s : segments) {
            out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    WriteFileBytes(path, out);
    return bitmap;
}

std::vector<std::vector<uint8_t>> DecodeRowsWithJbig2dec(const std::string& arguments,
                                                         const std::string& scratchFolder,
                                                         uint32_t* width) {
    const std::string output = scratchFolder + "/jbig2dec-page.pbm";
    // Removes the page of an earlier call, so that a failed run cannot pass off old output as its
    // own.
    std::remove(output.c_str());
    int exitCode = -1;
    RunCommand("jbig2dec -q -t pbm -o " + ShellQuote(output) + " " + arguments + " 2>/dev/null",
               &exitCode);
    std::ifstream in(output, std::ios::binary);
    std::string magic;
    uint32_t columns = 0;
    uint32_t rows = 0;
    in >> magic >> columns >> rows;
    // Skips the single whitespace byte after the height; otherwise every row would start one byte
    // early.
    in.get();
    std::vector<std::vector<uint8_t>> packed;
    if (exitCode != 0 || magic != "P4") {
        return packed;
    }
    const size_t stride = (size_t{columns} + 7) / 8;
    for (uint32_t y = 0; y < rows; ++y) {
        std::vector<uint8_t> row(stride);
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(stride));
        if (columns % 8 != 0) {
            // Clears the padding bits so that rows can be compared byte by byte. With 45 columns,
            // 5 pixels lie in the last byte and the mask is 0xf8.
            row.back() &= static_cast<uint8_t>(0xff00 >> (columns % 8));
        }
        packed.push_back(std::move(row));
    }
    if (width != nullptr) {
        *width = columns;
    }
    return packed;
}

SourceImage DecodeWithJbig2dec(const std::string& arguments, const std::string& scratchFolder) {
    SourceImage image;
    const auto rows = DecodeRowsWithJbig2dec(arguments, scratchFolder, &image.width);
    image.height = static_cast<uint32_t>(rows.size());
    image.channels = 1;
    image.bitDepth = 1;
    // Covers a page with a width but no rows, so that an empty result has width 0 as well.
    if (rows.empty()) {
        image.width = 0;
    }
    for (const auto& row : rows) {
        for (uint32_t x = 0; x < image.width; ++x) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            image.samples.push_back((row[x / 8] >> (7 - x % 8)) & 1);
        }
    }
    return image;
}

} // namespace nimbra::test
