#pragma once

#include <QString>

namespace nimbra {

// Texts of the image information dialog. The names of values are the same in every language;
// a value outside a table gives string 155 ("Undentified ") in the current string language.
// Every text is cut to kMaxInfoTextLength code units, the room of the dialog's labels.

inline constexpr int kMaxInfoTextLength = 99;

// Compression: 0 "None", 1 "FlateDecode", 2 "LZWDecode", 3 "RunLengthDecode", 4 "MS_RLE4",
// 5 "MS_RLE8", 6 "CCITTFaxDecode", 7 "DCTDecode", 8 "Jpeg2K", 9 "Jbig2", 10 "SGILOGDecode",
// 11 "SGILOG24Decode", 12 "CCITTFaxDecode3", 13 "CCITTFaxDecode4", 14 "VP8", 15 "VP8L",
// 16 "HEVC", 17 "AV1".
QString CompressionText(int compression);

// Colour space: 0 "Monochorome", 1 "GrayScale", 2 "GrayScaleWithAlpha", 3 "RGB",
// 4 "RGBWithAlpha", 5 "CMYK", 6 "YCbCr", 7 "Lab", 8 "Indexed", 9 "Logluv", 10 "XYZ", 11 "YCCK".
QString ColorSpaceText(int colorSpace);

// Fax coding scheme: 0 "OtherCCITTEncoding", 1 "Group4", 2 "Group31D", 3 "Group32D".
QString CcittSchemeText(int scheme);

// "<rows><unit> × <columns><unit>" with the unit string 154 ("(pixels)"); rows come first.
QString PixelSizeText(int rows, int columns);

// A resolution with six digits after the point ("72.000000"), whatever the locale.
QString ResolutionText(float dpi);

// Bits per pixel, a 16-bit quantity, shown as a signed decimal.
QString BitsPerPixelText(int bitsPerPixel);

} // namespace nimbra
