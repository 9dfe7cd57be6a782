/*
 * Checks the texts that describe an image's properties: names for numeric codes, and formatted
 * sizes, resolutions and bit depths. Known codes give fixed names, while unknown codes give a
 * fallback text in the current string language. That language is shared state which some tests
 * leave on Japanese, so each test here sets the language it needs before its first check.
 */
#include "ImageInfoTexts.h"

#include "LocalizedString.h"

#include <gtest/gtest.h>
#include <iterator>

namespace nimbra {
namespace {

// The position in the array is the code, so the order of the entries is part of what is checked.
TEST(ImageInfoTextsTest, CompressionNames) {
    SetStringLanguage(Language::English);
    const char* names[] = {"None",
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
                           "AV1"};
    // The count comes from the array: 18 names cover codes 0 to 17, and 18 is then the first
    // unknown one. A name added at the end moves that border along with it.
    const int count = static_cast<int>(std::size(names));
    for (int value = 0; value < count; ++value) {
        EXPECT_EQ(CompressionText(value), QLatin1String(names[value])) << value;
    }
    // The comparison is exact, so the closing space belongs to the expected text.
    EXPECT_EQ(CompressionText(count), "Undentified ");
    EXPECT_EQ(CompressionText(-1), "Undentified ");
}

TEST(ImageInfoTextsTest, ColorSpaceNames) {
    SetStringLanguage(Language::English);
    const char* names[] = {"Monochorome", "GrayScale",    "GrayScaleWithAlpha",
                           "RGB",         "RGBWithAlpha", "CMYK",
                           "YCbCr",       "Lab",          "Indexed",
                           "Logluv",      "XYZ",          "YCCK"};
    // The bound is written out and must match the number of names above; a larger one would read
    // past the array.
    for (int value = 0; value < 12; ++value) {
        EXPECT_EQ(ColorSpaceText(value), QLatin1String(names[value])) << value;
    }
    EXPECT_EQ(ColorSpaceText(12), "Undentified ");
}

TEST(ImageInfoTextsTest, FaxSchemeNames) {
    SetStringLanguage(Language::English);
    EXPECT_EQ(CcittSchemeText(0), "OtherCCITTEncoding");
    EXPECT_EQ(CcittSchemeText(1), "Group4");
    EXPECT_EQ(CcittSchemeText(2), "Group31D");
    EXPECT_EQ(CcittSchemeText(3), "Group32D");
    EXPECT_EQ(CcittSchemeText(4), "Undentified ");
}

// The language is looked up at each call, so changing it between calls changes the fallback at
// once.
TEST(ImageInfoTextsTest, FallbackFollowsTheStringLanguage) {
    SetStringLanguage(Language::Chinese);
    EXPECT_EQ(CompressionText(99), QStringLiteral("未识别 "));
    SetStringLanguage(Language::Japanese);
    EXPECT_EQ(ColorSpaceText(99), QStringLiteral("認識されません"));
    EXPECT_EQ(ColorSpaceText(0), "Monochorome") << "names are the same in every language";
}

TEST(ImageInfoTextsTest, SizeResolutionAndBits) {
    SetStringLanguage(Language::English);
    // The two numbers appear in the order of the arguments; only the unit word changes with the
    // language.
    EXPECT_EQ(PixelSizeText(600, 800), QStringLiteral("600(pixels) × 800(pixels)"));
    SetStringLanguage(Language::Japanese);
    EXPECT_EQ(PixelSizeText(1, 2), QStringLiteral("1(ピクセル) × 2(ピクセル)"));
    // Resolutions always show six decimals, even for whole numbers.
    EXPECT_EQ(ResolutionText(72.0f), "72.000000");
    EXPECT_EQ(ResolutionText(300.5f), "300.500000");
    // A value near the largest float has 39 digits before the point; with the point and six
    // decimals that makes 46 characters, and none may be cut.
    EXPECT_EQ(ResolutionText(3.4e38f).size(), 46);
    EXPECT_EQ(BitsPerPixelText(24), "24");
    // The 16-bit pattern of 65535 is that of -1, and the text shows the signed reading.
    EXPECT_EQ(BitsPerPixelText(65535), "-1");
}

} // namespace
} // namespace nimbra
