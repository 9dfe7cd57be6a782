// TIFF: probe and pass-through. Fax data (CCITT Group 3 and Group 4) goes into the PDF as it
// is when the PDF filter reads it the same way; everything else is decoded by libtiff
// (TiffPixels.cpp).

#include "Formats.h"
#include "Probe.h"
#include "PtlException.h"
#include "TiffDirectory.h"

#include <tiffio.h>

namespace nimbra::imaging::formats {

namespace {

// Group 3 options (T4Options) bits.
constexpr uint32_t kGroup3TwoDimensional = 0x1;
constexpr uint32_t kGroup3Uncompressed = 0x2;
constexpr uint32_t kGroup3FillBits = 0x4;

// The mixed Group 3 coding of TIFF does not bound the run of two-dimensional lines; PDF's K
// only has to be positive for the filter to follow the tag bit of every line.
constexpr int kGroup3MixedK = 4;

Compression CompressionOf(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_LZW:
        return Compression::Lzw;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return Compression::Flate;
    case COMPRESSION_PACKBITS:
        return Compression::RunLength;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
        return Compression::CcittFax;
    case COMPRESSION_CCITTFAX3:
        return Compression::CcittFax3;
    case COMPRESSION_CCITTFAX4:
        return Compression::CcittFax4;
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        return Compression::Dct;
    case COMPRESSION_SGILOG:
        return Compression::SgiLog;
    case COMPRESSION_SGILOG24:
        return Compression::SgiLog24;
    case COMPRESSION_JBIG:
        return Compression::Jbig2;
    case COMPRESSION_JP2000:
        return Compression::Jpeg2000;
    default:
        // No compression, and the kinds the table has no value for (ZSTD, LZMA, WebP, ...).
        return Compression::None;
    }
}

ColorSpace ColorSpaceOf(const TiffDirectory& d) {
    switch (d.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (d.hasAlpha) {
            return ColorSpace::GrayAlpha;
        }
        return d.bitsPerSample == 1 ? ColorSpace::Monochrome : ColorSpace::Gray;
    case PHOTOMETRIC_MASK:
        return ColorSpace::Monochrome;
    case PHOTOMETRIC_PALETTE:
        return ColorSpace::Indexed;
    case PHOTOMETRIC_SEPARATED:
        return ColorSpace::Cmyk;
    case PHOTOMETRIC_YCBCR:
        return ColorSpace::YCbCr;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
        return ColorSpace::Lab;
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        return ColorSpace::LogLuv;
    default:
        return d.hasAlpha ? ColorSpace::RgbAlpha : ColorSpace::Rgb;
    }
}

CcittScheme CcittSchemeOf(const TiffDirectory& d) {
    if (d.compression == COMPRESSION_CCITTFAX4) {
        return CcittScheme::Group4;
    }
    if (d.compression == COMPRESSION_CCITTFAX3) {
        return (d.group3Options & kGroup3TwoDimensional) != 0 ? CcittScheme::Group3TwoD
                                                              : CcittScheme::Group3OneD;
    }
    return CcittScheme::Other;
}

uint8_t ReverseBits(uint8_t byte) {
    byte = static_cast<uint8_t>((byte & 0xf0) >> 4 | (byte & 0x0f) << 4);
    byte = static_cast<uint8_t>((byte & 0xcc) >> 2 | (byte & 0x33) << 2);
    return static_cast<uint8_t>((byte & 0xaa) >> 1 | (byte & 0x55) << 1);
}

// Whether the fax data of this directory reads the same through PDF's CCITTFaxDecode: one
// strip (strips of Group 4 cannot be joined, each starts afresh), bilevel samples, and for
// Group 3 neither uncompressed mode nor fill bits.
bool FaxDataPassesThrough(TIFF* tiff, const TiffDirectory& d) {
    if (d.compression != COMPRESSION_CCITTFAX3 && d.compression != COMPRESSION_CCITTFAX4) {
        return false;
    }
    if (d.tiled || TIFFNumberOfStrips(tiff) != 1 || d.bitsPerSample != 1 ||
        d.samplesPerPixel != 1 || d.fillOrder > FILLORDER_LSB2MSB) {
        return false;
    }
    if (d.photometric != PHOTOMETRIC_MINISWHITE && d.photometric != PHOTOMETRIC_MINISBLACK) {
        return false;
    }
    return d.compression == COMPRESSION_CCITTFAX4 ||
           (d.group3Options & (kGroup3Uncompressed | kGroup3FillBits)) == 0;
}

// Counts the directories by following their links; stops at a loop or a broken link.
uint32_t CountPages(TIFF* tiff) {
    const tdir_t count = TIFFNumberOfDirectories(tiff);
    return count == 0 ? 1 : static_cast<uint32_t>(count);
}

} // namespace

bool IsTiff(std::span<const uint8_t> head) {
    if (head.size() < 4) {
        return false;
    }
    const bool little =
        head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big =
        head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return little || big;
}

ImageInfo ProbeTiff(ImageFile& file, uint32_t page) {
    const TiffHandle handle(file);
    const uint32_t directories = CountPages(handle.get());
    const auto documentPages = static_cast<uint32_t>(TiffPageDirectories(handle).size());
    TIFFSetDirectory(handle.get(), 0);
    SelectTiffPage(handle, page);
    const TiffDirectory d = ReadTiffDirectory(handle);
    ImageInfo info;
    info.type = GraphicType::Tiff;
    info.rows = d.height;
    info.columns = d.width;
    info.xDpi = d.xDpi;
    info.yDpi = d.yDpi;
    info.bitsPerComponent = d.bitsPerSample;
    info.bitsPerPixel = d.bitsPerSample * d.samplesPerPixel;
    info.compression = CompressionOf(d.compression);
    info.colorSpace = ColorSpaceOf(d);
    info.ccittScheme = CcittSchemeOf(d);
    info.orientation = d.orientation;
    info.hasAlpha = d.hasAlpha;
    info.hasIccProfile = !d.iccProfile.empty();
    info.pageCount = directories;
    info.documentPages = documentPages;
    return info;
}

std::optional<EncodedImage> PassThroughTiff(ImageFile& file, const ImageInfo&, uint32_t page) {
    const TiffHandle handle(file);
    SelectTiffPage(handle, page);
    TIFF* tiff = handle.get();
    const TiffDirectory d = ReadTiffDirectory(handle);
    if (!FaxDataPassesThrough(tiff, d)) {
        return std::nullopt;
    }
    const uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    const uint64_t length = TIFFGetStrileByteCount(tiff, 0);
    if (length == 0 || offset > file.size() || length > file.size() - offset) {
        return std::nullopt; // let the decoder report the damage
    }

    EncodedImage image;
    image.filter = PdfFilter::CcittFax;
    image.width = d.width;
    image.height = d.height;
    image.model = ColorModel::Gray;
    image.bitsPerComponent = 1;
    image.orientation = d.orientation;
    if (d.compression == COMPRESSION_CCITTFAX4) {
        image.ccittK = -1;
    } else {
        image.ccittK = (d.group3Options & kGroup3TwoDimensional) != 0 ? kGroup3MixedK : 0;
    }
    // libtiff decodes white runs to 0 bits, which MinIsWhite shows white, as the PDF filter's
    // default does; with MinIsBlack those runs show black, so the filter must put out 1 bits
    // for the black runs (BlackIs1) to turn the coded white runs into black 0 bits.
    image.blackIs1 = d.photometric == PHOTOMETRIC_MINISBLACK;
    if (d.fillOrder == FILLORDER_LSB2MSB) {
        image.bytes.resize(length);
        file.readExactly(offset, image.bytes.data(), image.bytes.size());
        for (uint8_t& byte : image.bytes) {
            byte = ReverseBits(byte);
        }
    } else {
        image.path = file.path();
        image.fileRanges.emplace_back(offset, length);
    }
    return image;
}

} // namespace nimbra::imaging::formats
