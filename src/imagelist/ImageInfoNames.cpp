/*
 * Turns numeric probe values into fixed names through tables indexed by the value, and formats
 * resolution and bit depth as plain text. The lookups share TableName, which answers null outside
 * the table.
 */
#include "ImageInfoNames.h"

#include <charconv>

namespace nimbra {

namespace {

// The position in each table is the value itself, so inserting or reordering entries renames
// existing values; new ones go at the end.
constexpr const char* kImageTypeNames[] = {
    "PNG", "JPEG", "GITT", "TIFF", "BMP", "JPEG2K", "JBIG2", "WebP", "HEIC", "AVIF",
};

constexpr const char* kCompressionNames[] = {
    "None",
    "FlateDecode",
    "LZWDecode",
    "RunLengthDecode",
    "MS_RLE4",
    "MS_RLE8",
    "CCITTFaxDecode",
    "DCTDecode",
    "Jpeg2K",
    "Jbig2",
    "SGILOGDecode",
    "SGILOG24Decode",
    "CCITTFaxDecode3",
    "CCITTFaxDecode4",
    "VP8",
    "VP8L",
    "HEVC",
    "AV1",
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

// The 64-bit parameter holds both a negative int and a large uint32_t unchanged, so -1 and
// 4294967295 are both rejected instead of wrapping into the table.
template <std::size_t N> const char* TableName(const char* const (&table)[N], int64_t value) {
    return value >= 0 && static_cast<std::size_t>(value) < N ? table[value] : nullptr;
}

} // namespace

const char* ImageTypeNameText(uint32_t imageType) {
    const char* name = TableName(kImageTypeNames, imageType);
    return name != nullptr ? name : "Other type";
}

const char* CompressionName(int compression) {
    return TableName(kCompressionNames, compression);
}

const char* ColorSpaceName(int colorSpace) {
    return TableName(kColorSpaceNames, colorSpace);
}

const char* CcittSchemeName(int scheme) {
    return TableName(kCcittSchemeNames, scheme);
}

std::string ResolutionName(float dpi) {
    // to_chars ignores the locale: always a point, never a comma. The largest float has 39
    // digits before the point.
    char text[64];
    // Sign, 39 digits, point and 6 decimals need 47 characters, so 64 suffice. to_chars writes no
    // terminating zero, hence the string is built from the end pointer.
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(dpi),
                                      std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

std::string BitsPerPixelName(int bitsPerPixel) {
    // Keeps the low 16 bits and reads them as signed: 24 stays "24", 65535 becomes "-1".
    return std::to_string(static_cast<int16_t>(static_cast<uint16_t>(bitsPerPixel)));
}

} // namespace nimbra
