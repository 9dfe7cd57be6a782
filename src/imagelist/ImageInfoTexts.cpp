#include "ImageInfoTexts.h"

#include "LocalizedString.h"

#include <cstdint>
#include <iterator>

namespace nimbra {

namespace {

constexpr unsigned kUnidentifiedId = 155;
constexpr unsigned kPixelsUnitId = 154;

template <std::size_t N> QString TableText(const char* const (&table)[N], int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= N) {
        return LocalizedString(kUnidentifiedId).left(kMaxInfoTextLength);
    }
    return QString::fromLatin1(table[value]);
}

constexpr const char* kCompressionNames[] = {
    "None",         "FlateDecode",    "LZWDecode",       "RunLengthDecode", "MS_RLE4",
    "MS_RLE8",      "CCITTFaxDecode", "DCTDecode",       "Jpeg2K",          "Jbig2",
    "SGILOGDecode", "SGILOG24Decode", "CCITTFaxDecode3", "CCITTFaxDecode4",
};

constexpr const char* kColorSpaceNames[] = {
    "Monochorome", "GrayScale",    "GrayScaleWithAlpha",
    "RGB",         "RGBWithAlpha", "CMYK",
    "YCbCr",       "Lab",          "Indexed",
    "Logluv",      "XYZ",          "YCCK",
};

constexpr const char* kCcittSchemeNames[] = {
    "OtherCCITTEncoding",
    "Group4",
    "Group31D",
    "Group32D",
};

} // namespace

QString CompressionText(int compression) {
    return TableText(kCompressionNames, compression);
}

QString ColorSpaceText(int colorSpace) {
    return TableText(kColorSpaceNames, colorSpace);
}

QString CcittSchemeText(int scheme) {
    return TableText(kCcittSchemeNames, scheme);
}

QString PixelSizeText(int rows, int columns) {
    const QString unit = LocalizedString(kPixelsUnitId);
    return (QString::number(rows) + unit + QStringLiteral(" × ") + QString::number(columns) + unit)
        .left(kMaxInfoTextLength);
}

QString ResolutionText(float dpi) {
    // QString::asprintf formats in the C locale: always a point, never a comma.
    return QString::asprintf("%f", static_cast<double>(dpi)).left(kMaxInfoTextLength);
}

QString BitsPerPixelText(int bitsPerPixel) {
    return QString::number(static_cast<int16_t>(static_cast<uint16_t>(bitsPerPixel)));
}

} // namespace nimbra
