/*
 * Checks how one record of the image list becomes the texts of its table row. CellText maps
 * columns 1 to 5 to name, rows, columns, type and folder, and the type cell builds on the names
 * that ImageTypeName gives. The wording of a page count also depends on the language set with
 * SetStringLanguage, which is shared state, so the test that changes it sets English again at the
 * end.
 */
#include "ImageEntry.h"

#include "LocalizedString.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

// The number 10000 is written out, so a change of the default type value fails here even if all
// code using it changes along.
TEST(ImageEntryTest, NewRecord) {
    const ImageEntry entry;
    EXPECT_TRUE(entry.fileName.isEmpty());
    EXPECT_EQ(entry.rows, 0u);
    EXPECT_EQ(entry.columns, 0u);
    EXPECT_EQ(entry.imageType, 10000u);
    EXPECT_TRUE(entry.folder.isEmpty());
}

// Types 0 to 9 have names of their own. The value 10 is the first beyond them and, like the
// not-probed 10000 and the largest 32-bit value, gets the fallback.
TEST(ImageEntryTest, TypeNames) {
    const struct {
        uint32_t type;
        const char* name;
    } cases[] = {
        {0, "PNG"},
        {1, "JPEG"},
        {2, "GITT"},
        {3, "TIFF"},
        {4, "BMP"},
        {5, "JPEG2K"},
        {6, "JBIG2"},
        {7, "WebP"},
        {8, "HEIC"},
        {9, "AVIF"},
        {10, "Other type"},
        {10000, "Other type"},
        {0xFFFFFFFF, "Other type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageTypeName(c.type), QLatin1String(c.name)) << c.type;
    }
}

TEST(ImageEntryTest, CellTexts) {
    // The percent signs must come through unchanged; a name used as a format string would be
    // altered.
    const ImageEntry probed{QStringLiteral("100% %s%n.png"), 600, 800, 0,
                            QStringLiteral("/home/ü/Pictures/")};
    const ImageEntry notProbed{QStringLiteral("broken.bmp"), 0, 0, 10000, QStringLiteral("/x/")};
    const struct {
        const ImageEntry* entry;
        int column;
        QString text;
    } cases[] = {
        {&probed, -1, ""},
        {&probed, 0, ""},
        {&probed, 1, QStringLiteral("100% %s%n.png")},
        {&probed, 2, "600"},
        {&probed, 3, "800"},
        {&probed, 4, "PNG"},
        {&probed, 5, QStringLiteral("/home/ü/Pictures/")},
        {&probed, 6, ""},
        {&notProbed, 2, "0"},
        {&notProbed, 3, "0"},
        {&notProbed, 4, "Other type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CellText(*c.entry, c.column), c.text) << c.column;
    }
    // This is the largest 32-bit value; a conversion to a signed int on the way would print -1.
    const ImageEntry largest{"n", 4294967295u, 4294967295u, 6, "/"};
    EXPECT_EQ(CellText(largest, 2), "4294967295");
}

TEST(ImageEntryTest, AFileOfSeveralPagesShowsItsPageCountInEachLanguage) {
    // The last field is the page count. With 12 the type cell adds it in the current language,
    // with 1 the cell shows the type name alone.
    const ImageEntry scan{"scan.tif", 2200, 1700, 3, "/x/", 12};
    const ImageEntry photo{"photo.heic", 3024, 4032, 8, "/x/", 1};
    const struct {
        Language uiLanguage;
        QString text;
    } cases[] = {
        {Language::English, QStringLiteral("TIFF (12 pages)")},
        {Language::Chinese, QStringLiteral("TIFF（12 页）")},
        {Language::Japanese, QStringLiteral("TIFF（12 ページ）")},
    };
    for (const auto& c : cases) {
        SetStringLanguage(c.uiLanguage);
        EXPECT_EQ(CellText(scan, 4), c.text) << c.uiLanguage;
        EXPECT_EQ(CellText(photo, 4), "HEIC") << c.uiLanguage;
    }
    SetStringLanguage(Language::English);
}

// The limit is 259 UTF-16 code units. The folder text has 302, so its closing slash is lost in the
// cell, while a name of exactly 259 is shown whole.
TEST(ImageEntryTest, CellTextsAreCutTo259CodeUnits) {
    const QString longName(300, u'n');
    const QString longFolder = "/" + QString(300, u'f') + "/";
    const ImageEntry entry{longName, 1, 1, 1, longFolder};
    EXPECT_EQ(CellText(entry, 1), longName.left(259));
    EXPECT_EQ(CellText(entry, 5), longFolder.left(259));
    const ImageEntry exact{QString(259, u'e'), 1, 1, 1, "/"};
    EXPECT_EQ(CellText(exact, 1), exact.fileName);
}

} // namespace
} // namespace nimbra
