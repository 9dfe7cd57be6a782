/*
 * Recognises and describes PNG files and decides whether their compressed image data can go into a
 * PDF as it is. Probing reads only the chunks before the image data, while the pass-through walks
 * on to collect the place of each IDAT chunk. It then inflates that data purely as a test and
 * drops the output, because the result refers to byte ranges of the file. Transparent and
 * interlaced images give an empty result; damaged data throws CorruptImage.
 */
#include "Formats.h"
#include "PngChunks.h"
#include "PngIcc.h"
#include "Probe.h"
#include "PtlException.h"

#include <array>
#include <cstring>
#include <zlib.h>

namespace nimbra::imaging::formats {

namespace {

using namespace png;

// Factor from pixels per metre to pixels per inch: 11811 per metre gives 299.9994.
constexpr double kInchesPerMetre = 0.0254;

ColorSpace ProbedColorSpace(const PngStructure& png) {
    switch (png.colorType) {
    case Gray:
        return png.bitDepth == 1 ? ColorSpace::Monochrome : ColorSpace::Gray;
    case GrayAlpha:
        return ColorSpace::GrayAlpha;
    case RgbAlpha:
        return ColorSpace::RgbAlpha;
    case Palette:
        return ColorSpace::Indexed;
    default:
        return ColorSpace::Rgb;
    }
}

// Ends the zlib stream on every way out of CheckImageData, throws included. A copy would end the
// same stream twice, hence the deleted copy operations.
struct Inflater {
    z_stream zs{};
    bool active = false;
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() {
        if (active) {
            inflateEnd(&zs);
        }
    }
};

// Inflates the image data far enough to know that every row is there with a valid filter type,
// so that damaged data is refused here rather than embedded as a broken page.
void CheckImageData(ImageFile& file, const PngStructure& png) {
    // Length of one inflated row: the packed pixels rounded up to whole bytes, plus the filter
    // byte in front. A 1-bit grey image 10 pixels wide gives (10 + 7) / 8 + 1 = 3.
    const uint64_t rowBytes =
        (uint64_t{png.width} * static_cast<uint64_t>(PngChannels(png.colorType) * png.bitDepth) +
         7) /
            8 +
        1;
    const uint64_t expected = rowBytes * png.height;

    Inflater inflater;
    if (inflateInit(&inflater.zs) != Z_OK) {
        ThrowImageError(PtlException::OutOfMemory, file.path(), "out of memory");
    }
    inflater.active = true;
    z_stream& zs = inflater.zs;
    std::vector<uint8_t> in(1 << 16);
    std::vector<uint8_t> out(1 << 16);
    uint64_t produced = 0;
    uint64_t nextRow = 0;
    int status = Z_OK;
    const char* failure = nullptr;
    // The IDAT chunks together hold one zlib stream that may be split at any byte, so a single
    // inflater carries on from chunk to chunk. Reading stops once the expected bytes are out.
    for (auto [offset, length] : png.imageData) {
        while (length > 0 && produced < expected && status == Z_OK && failure == nullptr) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(length, in.size()));
            file.readExactly(offset, in.data(), n);
            offset += n;
            length -= n;
            zs.next_in = in.data();
            zs.avail_in = static_cast<uInt>(n);
            // Inflate until this input is used up and no output is pending.
            do {
                zs.next_out = out.data();
                zs.avail_out = static_cast<uInt>(out.size());
                status = inflate(&zs, Z_NO_FLUSH);
                const size_t got = out.size() - zs.avail_out;
                // nextRow is the offset of the next filter byte in the whole output; subtracting
                // produced gives its place in this buffer. With 3-byte rows the first 65536 bytes
                // leave nextRow at 65538, which is index 2 of the next buffer.
                for (; nextRow < produced + got && nextRow < expected; nextRow += rowBytes) {
                    if (out[nextRow - produced] > 4) {
                        failure = "invalid row filter";
                    }
                }
                produced += got;
                // Also reached when the previous call filled the buffer exactly and had no more to
                // give.
                if (status == Z_BUF_ERROR) {
                    status = Z_OK; // needs more input
                    break;
                }
            } while ((zs.avail_in > 0 || zs.avail_out == 0) && produced < expected &&
                     status == Z_OK);
        }
    }
    if (failure == nullptr && status != Z_OK && status != Z_STREAM_END) {
        failure = "the compressed image data is damaged";
    }
    if (failure == nullptr && produced < expected) {
        failure = "the image data ends early";
    }
    if (failure != nullptr) {
        ThrowImageError(PtlException::CorruptImage, file.path(),
                        std::string("damaged PNG: ") + failure);
    }
}

} // namespace

bool IsPng(std::span<const uint8_t> head) {
    static constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                          '\r', '\n', 0x1a, '\n'};
    return head.size() >= kSignature.size() &&
           std::memcmp(head.data(), kSignature.data(), kSignature.size()) == 0;
}

ImageInfo ProbePng(ImageFile& file, uint32_t) {
    const PngStructure png = ReadPngStructure(file, false);
    ImageInfo info;
    info.type = GraphicType::Png;
    info.columns = png.width;
    info.rows = png.height;
    if (png.unitIsMetre) {
        info.xDpi = SaneDpi(png.pixelsPerUnitX * kInchesPerMetre);
        info.yDpi = SaneDpi(png.pixelsPerUnitY * kInchesPerMetre);
    }
    info.bitsPerComponent = png.bitDepth;
    info.bitsPerPixel = png.bitDepth * PngChannels(png.colorType);
    info.compression = Compression::Flate;
    info.colorSpace = ProbedColorSpace(png);
    info.hasAlpha = png.colorType == GrayAlpha || png.colorType == RgbAlpha || png.hasTransparency;
    info.hasIccProfile = png.hasIccProfile;
    info.orientation = png.orientation;
    return info;
}

std::optional<EncodedImage> PassThroughPng(ImageFile& file, const ImageInfo& info, uint32_t) {
    if (info.hasAlpha) {
        return std::nullopt;
    }
    const PngStructure png = ReadPngStructure(file, true);
    // Interlaced data holds seven reduced images instead of full rows, which PDF's predictor
    // cannot put back together.
    if (png.interlaced || png.hasTransparency ||
        !(png.colorType == Gray || png.colorType == Rgb || png.colorType == Palette)) {
        return std::nullopt;
    }
    CheckImageData(file, png);

    EncodedImage image;
    image.filter = PdfFilter::Flate;
    image.width = png.width;
    image.height = png.height;
    image.bitsPerComponent = png.bitDepth;
    // 15 tells a PDF reader that each row starts with its own PNG filter byte. Colours, columns
    // and bits must give the row length the data really has; a palette pixel counts as one colour
    // because it is a single index.
    image.predictor = 15;
    image.predictorColors = png.colorType == Rgb ? 3 : 1;
    image.predictorColumns = static_cast<int>(png.width);
    if (png.colorType == Palette) {
        image.model = ColorModel::Indexed;
        image.paletteModel = ColorModel::Rgb;
        image.palette = FullPngPalette(png.palette, png.bitDepth);
    } else {
        image.model = png.colorType == Rgb ? ColorModel::Rgb : ColorModel::Gray;
    }
    image.iccProfile = InflateIccProfile(png.compressedIcc, png.colorType == Gray ? 1 : 3);
    image.orientation = png.orientation;
    image.path = file.path();
    image.fileRanges = png.imageData;
    return image;
}

} // namespace nimbra::imaging::formats
