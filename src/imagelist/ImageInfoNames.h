#pragma once

#include <cstdint>
#include <string>

namespace nimbra {

// The names the image list and the image information show for the values of a probe, the same
// in every language. The *Name functions give null for a value outside their table; the caller
// shows its own text for "unidentified" then.

// "PNG", "JPEG", "GITT", "TIFF", "BMP", "JPEG2K", "JBIG2", "WebP", "HEIC", "AVIF" for types 0
// to 9, else "Other type".
const char* ImageTypeNameText(uint32_t imageType);

// 0 "None", 1 "FlateDecode", 2 "LZWDecode", 3 "RunLengthDecode", 4 "MS_RLE4", 5 "MS_RLE8",
// 6 "CCITTFaxDecode", 7 "DCTDecode", 8 "Jpeg2K", 9 "Jbig2", 10 "SGILOGDecode",
// 11 "SGILOG24Decode", 12 "CCITTFaxDecode3", 13 "CCITTFaxDecode4", 14 "VP8" (lossy WebP),
// 15 "VP8L" (lossless WebP), 16 "HEVC", 17 "AV1".
const char* CompressionName(int compression);

// 0 "Monochorome", 1 "GrayScale", 2 "GrayScaleWithAlpha", 3 "RGB", 4 "RGBWithAlpha", 5 "CMYK",
// 6 "YCbCr", 7 "Lab", 8 "Indexed", 9 "Logluv", 10 "XYZ", 11 "YCCK".
const char* ColorSpaceName(int colorSpace);

// 0 "OtherCCITTEncoding", 1 "Group4", 2 "Group31D", 3 "Group32D".
const char* CcittSchemeName(int scheme);

// A resolution with six digits after the point ("72.000000"), whatever the locale.
std::string ResolutionName(float dpi);

// Bits per pixel, a 16-bit quantity, as a signed decimal.
std::string BitsPerPixelName(int bitsPerPixel);

} // namespace nimbra
