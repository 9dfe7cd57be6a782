/*
 * Checks which images can go into a PDF with their compressed data untouched and which must be
 * decoded to pixels first. Each test writes a small PNG or JPEG into a temporary directory, opens
 * it with OpenImageForEmbedding and looks at the result, which carries either encoded data or a
 * pixel reader. For PNG data passed through, DataOf, Inflate and Unfilter play the part of a PDF
 * reader, and the rows they give are compared with the source pixels.
 */
#include "ImageSource.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <zlib.h>

namespace nimbra::test {
namespace {

using imaging::ColorModel;
using imaging::EncodedImage;
using imaging::PdfFilter;

// Encoded data is either held in memory or described as ranges of the file at image.path. The
// ranges are joined in their listed order, so a stream split over several pieces comes out as one.
// The file must still exist when this is called.
std::vector<uint8_t> DataOf(const EncodedImage& image) {
    if (!image.bytes.empty()) {
        return image.bytes;
    }
    std::vector<uint8_t> data;
    std::ifstream file(image.path, std::ios::binary);
    for (auto [offset, length] : image.fileRanges) {
        std::vector<uint8_t> part(length);
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(part.data()), static_cast<std::streamsize>(length));
        data.insert(data.end(), part.begin(), part.end());
    }
    return data;
}

// The 16 spare bytes let a stream that is slightly too long still inflate, and the result is cut
// to the true size, so the surplus stays visible to the caller. A stream longer than that makes
// uncompress fail and the expectation with it.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& data, size_t expected) {
    std::vector<uint8_t> out(expected + 16);
    uLongf size = out.size();
    EXPECT_EQ(uncompress(out.data(), &size, data.data(), data.size()), Z_OK);
    out.resize(size);
    return out;
}

// Undoes PNG's per-row filters (predictor 15), as a PDF reader does.
std::vector<std::vector<uint8_t>> Unfilter(const std::vector<uint8_t>& data, size_t rowBytes,
                                           size_t pixelBytes) {
    std::vector<std::vector<uint8_t>> rows;
    // The row above the first one counts as all zeros.
    std::vector<uint8_t> previous(rowBytes, 0);
    // Each row is one filter byte followed by rowBytes of data. An incomplete row at the end is
    // not returned, so callers have to check the number of rows.
    for (size_t at = 0; at + rowBytes + 1 <= data.size(); at += rowBytes + 1) {
        const uint8_t filter = data[at];
        std::vector<uint8_t> row(data.begin() + static_cast<long>(at) + 1,
                                 data.begin() + static_cast<long>(at + 1 + rowBytes));
        // Works from left to right in place, because a must be the already restored byte one pixel
        // back, not the filtered one. b and c come from the restored row above.
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int b = previous[i];
            const int c = i >= pixelBytes ? previous[i - pixelBytes] : 0;
            int predicted = 0;
            switch (filter) {
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4: {
                // Paeth takes whichever of a, b and c is nearest to a + b - c, and ties go to a,
                // then b. With a = 50, b = 60 and c = 40, p is 70, the distances are 20, 10 and
                // 30, and b is used. The sum can leave the range of a byte, hence int.
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
            }
            // The filters are defined modulo 256, so the cast has to drop the carry.
            row[i] = static_cast<uint8_t>(row[i] + predicted);
        }
        previous = row;
        rows.push_back(row);
    }
    return rows;
}

TEST(Embedding, PngDataGoesInAsItIsWherePdfAllows) {
    struct Case {
        PngColor color;
        int depth;
        ColorModel model;
        int colors;
    };
    const std::vector<Case> cases = {
        {PngColor::Gray, 1, ColorModel::Gray, 1},
        {PngColor::Gray, 16, ColorModel::Gray, 1},
        {PngColor::Rgb, 8, ColorModel::Rgb, 3},
        {PngColor::Rgb, 16, ColorModel::Rgb, 3},
        {PngColor::Palette, 2, ColorModel::Indexed, 1},
        {PngColor::Palette, 8, ColorModel::Indexed, 1},
    };
    // Lives outside the loop because DataOf may read the file again after it was opened; each case
    // overwrites the one before.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.color)) + "/" + std::to_string(c.depth));
        const std::string path = dir.file("pass.png");
        const PngSpec spec{.width = 33, .height = 21, .color = c.color, .bitDepth = c.depth};
        const SourceImage source = WritePng(path, spec);
        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        ASSERT_TRUE(opened.encoded.has_value());
        EXPECT_FALSE(opened.pixels);
        const EncodedImage& e = *opened.encoded;
        EXPECT_EQ(e.filter, PdfFilter::Flate);
        EXPECT_EQ(e.model, c.model);
        EXPECT_EQ(e.bitsPerComponent, c.depth);
        EXPECT_EQ(e.predictor, 15);
        EXPECT_EQ(e.predictorColors, c.colors);
        EXPECT_EQ(e.predictorColumns, 33);
        EXPECT_EQ(e.width, 33u);
        EXPECT_EQ(e.height, 21u);
        if (c.model == ColorModel::Indexed) {
            // The palette has to fill the whole index range, 12 bytes at depth 2 and 768 at depth
            // 8. The source palette may be shorter, so it is compared as a prefix.
            EXPECT_EQ(e.palette.size(), size_t{3} << c.depth);
            EXPECT_TRUE(
                std::equal(source.palette.begin(), source.palette.end(), e.palette.begin()));
        }
        // The data, inflated and unfiltered as a PDF reader does, is the source pixels.
        const size_t rowBytes = (33 * static_cast<size_t>(c.colors * c.depth) + 7) / 8;
        // The width of 33 leaves padding bits at low depths: 1-bit grey needs 33 bits, so 5 bytes
        // a row and 6 with the filter byte. PNG filters look back at least one byte, hence the
        // max; 16-bit RGB looks back 6.
        const auto rows =
            Unfilter(Inflate(DataOf(e), (rowBytes + 1) * 21), rowBytes,
                     std::max<size_t>(1, static_cast<size_t>(c.colors * c.depth) / 8));
        ASSERT_EQ(rows.size(), 21u);
        for (uint32_t y = 0; y < 21; ++y) {
            EXPECT_EQ(rows[y], source.packedRow(y, 0, c.colors, c.depth)) << "row " << y;
        }
        EXPECT_EQ(e.dataSize(), DataOf(e).size());
    }
}

// A PDF image keeps its alpha in a separate mask, and its PNG predictor expects rows from top to
// bottom, so neither mixed-in alpha nor interlaced passes can be copied over.
TEST(Embedding, PngWithTransparencyOrInterlaceIsDecoded) {
    const std::vector<PngSpec> specs = {
        {.color = PngColor::Rgba},
        {.color = PngColor::GrayAlpha, .bitDepth = 16},
        {.color = PngColor::Palette, .transparency = true},
        {.color = PngColor::Gray, .transparency = true},
        {.color = PngColor::Rgb, .interlaced = true},
    };
    TempDir dir;
    for (const PngSpec& spec : specs) {
        const std::string path = dir.file("decoded.png");
        WritePng(path, spec);
        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        EXPECT_FALSE(opened.encoded.has_value());
        ASSERT_TRUE(opened.pixels);
        EXPECT_EQ(opened.pixels->layout().width, spec.width);
    }
}

TEST(Embedding, JpegGoesInAsItIsUnlessPdfReadersCannotTakeIt) {
    struct Case {
        const char* name;
        JpegSpec spec;
        bool passThrough;
        ColorModel model;
        bool inverted;
    };
    // PDF's DCT filter takes baseline and progressive JPEG but not arithmetic coding, so only the
    // last case is decoded. The two CMYK cases differ in the Adobe marker alone, which decides
    // whether the inks count as inverted.
    const std::vector<Case> cases = {
        {"grey", {.color = JpegColor::Gray}, true, ColorModel::Gray, false},
        {"rgb", {}, true, ColorModel::Rgb, false},
        {"progressive", {.progressive = true}, true, ColorModel::Rgb, false},
        {"adobe cmyk", {.color = JpegColor::Cmyk}, true, ColorModel::Cmyk, true},
        {"plain cmyk",
         {.color = JpegColor::Cmyk, .adobeMarker = false},
         true,
         ColorModel::Cmyk,
         false},
        {"arithmetic", {.arithmetic = true}, false, ColorModel::Rgb, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("photo.jpg");
        WriteJpeg(path, c.spec);
        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        // Stops the test on a mismatch in either direction, since the lines below use encoded or
        // pixels according to passThrough.
        ASSERT_EQ(opened.encoded.has_value(), c.passThrough);
        if (!c.passThrough) {
            ASSERT_TRUE(opened.pixels);
            EXPECT_EQ(opened.pixels->layout().model, c.model);
            continue;
        }
        const EncodedImage& e = *opened.encoded;
        EXPECT_EQ(e.filter, PdfFilter::Dct);
        EXPECT_EQ(e.model, c.model);
        EXPECT_EQ(e.invertedCmyk, c.inverted);
        EXPECT_EQ(e.width, c.spec.width);
        EXPECT_EQ(e.height, c.spec.height);
        // The JPEG goes in whole, headers included, so its data is as long as the file.
        EXPECT_EQ(DataOf(e).size(), std::filesystem::file_size(path));
    }
}

TEST(Embedding, JpegKeepsOrientationAndProfile) {
    TempDir dir;
    const std::string path = dir.file("photo.jpg");
    const std::vector<uint8_t> profile = MinimalIccProfile(1);
    WriteJpeg(path, {.color = JpegColor::Gray, .exifOrientation = 3, .iccProfile = profile});
    const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
    ASSERT_TRUE(opened.encoded.has_value());
    EXPECT_EQ(opened.encoded->orientation, 3);
    EXPECT_EQ(opened.encoded->iccProfile, profile);
    EXPECT_EQ(opened.info.orientation, 3);
}

// An eXIf chunk's orientation, for data passed through and for pixels decoded alike; eXIf data
// that is no EXIF leaves the image upright and readable.
TEST(Embedding, PngKeepsItsExifOrientation) {
    // Orientations run from 1 to 8, so 9 falls back to 1. The four bytes M, M, 0, 42 begin a
    // big-endian TIFF header but stop before the offset that must follow.
    const struct {
        PngSpec spec;
        bool passedThrough;
        int orientation;
    } cases[] = {
        {{.exifOrientation = 6}, true, 6},
        {{.color = PngColor::Rgba, .exifOrientation = 8}, false, 8},
        {{.color = PngColor::Palette, .exifOrientation = 3}, true, 3},
        {{.exifOrientation = 9}, true, 1},
        {{.exif = {'n', 'o', 't', ' ', 'e', 'x', 'i', 'f'}}, true, 1},
        {{.color = PngColor::Rgba, .exif = {'M', 'M', 0, 42}}, false, 1},
        {{.color = PngColor::Rgba, .exif = {'n', 'o', 't', ' ', 'e', 'x', 'i', 'f'}}, false, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.file("turned.png");
        WritePng(path, c.spec);
        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        EXPECT_EQ(opened.info.orientation, c.orientation);
        ASSERT_EQ(opened.encoded.has_value(), c.passedThrough);
        // The orientation travels with whatever the caller will embed: on the encoded image when
        // data is passed through, otherwise on the reader's layout. Both must agree with info.
        const int orientation =
            c.passedThrough ? opened.encoded->orientation : opened.pixels->layout().orientation;
        EXPECT_EQ(orientation, c.orientation) << c.spec.exifOrientation;
    }
}

// PNG stores a profile compressed, so equality here means it was inflated on the way.
TEST(Embedding, PngProfileIsPassedOn) {
    TempDir dir;
    const std::string fits = dir.file("fits.png");
    WritePng(fits, {.iccProfile = MinimalIccProfile(3)});
    EXPECT_EQ(imaging::OpenImageForEmbedding(fits).encoded->iccProfile, MinimalIccProfile(3));
}

} // namespace
} // namespace nimbra::test
