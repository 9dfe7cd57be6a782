#include "Formats.h"
#include "JpegMarkers.h"
#include "Probe.h"
#include "PtlException.h"

namespace nimbra::imaging::formats {

namespace {

using jpeg::JpegHeader;

constexpr double kCentimetresPerInch = 2.54;

ColorSpace ProbedColorSpace(const JpegHeader& header) {
    switch (header.components) {
    case 1:
        return ColorSpace::Gray;
    case 3: {
        const bool rgbIds = header.componentIds[0] == 'R' && header.componentIds[1] == 'G' &&
                            header.componentIds[2] == 'B';
        return header.adobeTransform == 0 || (!header.jfif && !header.adobe && rgbIds)
                   ? ColorSpace::Rgb
                   : ColorSpace::YCbCr;
    }
    case 4:
        return header.adobeTransform == 2 ? ColorSpace::Ycck : ColorSpace::Cmyk;
    default:
        return ColorSpace::Rgb;
    }
}

// JFIF density where it states a unit, else the EXIF resolution, else 72.
void SetResolution(const JpegHeader& header, ImageInfo& info) {
    double x = header.exifXDpi;
    double y = header.exifYDpi;
    if (header.jfif && (header.jfifUnits == 1 || header.jfifUnits == 2)) {
        const double scale = header.jfifUnits == 2 ? kCentimetresPerInch : 1.0;
        x = header.jfifXDensity * scale;
        y = header.jfifYDensity * scale;
    }
    info.xDpi = SaneDpi(x);
    info.yDpi = SaneDpi(y);
}

// What PDF's DCT filter takes everywhere: 8-bit Huffman-coded sequential or progressive JPEG
// with 1, 3 or 4 components.
bool PdfReadersTake(const JpegHeader& header) {
    const bool huffman =
        header.frameMarker == 0xc0 || header.frameMarker == 0xc1 || header.frameMarker == 0xc2;
    return huffman && header.precision == 8 &&
           (header.components == 1 || header.components == 3 || header.components == 4);
}

// Whether an end-of-image marker comes near the end of the file. Inside the coded data 0xFF is
// always followed by 0x00 or a restart code, so the pair is found only where a JPEG ends; a file
// without it was cut short, and PDF readers would show the missing part grey.
bool HasEndMarker(ImageFile& file) {
    constexpr uint64_t kTailBytes = 64 * 1024;
    const uint64_t start = file.size() > kTailBytes ? file.size() - kTailBytes : 0;
    std::vector<uint8_t> tail(static_cast<size_t>(file.size() - start));
    file.readExactly(start, tail.data(), tail.size());
    for (size_t i = tail.size(); i >= 2; --i) {
        if (tail[i - 2] == 0xff && tail[i - 1] == 0xd9) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsJpeg(std::span<const uint8_t> head) {
    return head.size() >= 3 && head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff;
}

ImageInfo ProbeJpeg(ImageFile& file, uint32_t) {
    const JpegHeader header = jpeg::ReadJpegHeader(file, false);
    ImageInfo info;
    info.type = GraphicType::Jpeg;
    info.columns = header.width;
    info.rows = header.height;
    SetResolution(header, info);
    info.bitsPerComponent = header.precision;
    info.bitsPerPixel = header.precision * header.components;
    info.compression = Compression::Dct;
    info.colorSpace = ProbedColorSpace(header);
    info.orientation = header.orientation;
    info.hasIccProfile = header.hasIccProfile;
    return info;
}

std::optional<EncodedImage> PassThroughJpeg(ImageFile& file, const ImageInfo&, uint32_t) {
    JpegHeader header = jpeg::ReadJpegHeader(file, true);
    // A file without its end is decoded instead: the decoder tells whether data is missing.
    if (!PdfReadersTake(header) || !HasEndMarker(file)) {
        return std::nullopt;
    }
    EncodedImage image;
    image.filter = PdfFilter::Dct;
    image.width = header.width;
    image.height = header.height;
    image.bitsPerComponent = 8;
    image.model = header.components == 1   ? ColorModel::Gray
                  : header.components == 3 ? ColorModel::Rgb
                                           : ColorModel::Cmyk;
    // Photoshop and every JPEG with an Adobe marker store CMYK inverted.
    image.invertedCmyk = header.components == 4 && header.adobe;
    if (IccProfileFits(header.iccProfile, header.components)) {
        image.iccProfile = std::move(header.iccProfile);
    }
    image.orientation = header.orientation;
    image.path = file.path();
    image.fileRanges = {{0, file.size()}};
    return image;
}

} // namespace nimbra::imaging::formats
