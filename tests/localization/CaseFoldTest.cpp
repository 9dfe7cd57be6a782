#include "CaseFold.h"

#include <QChar>
#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace nimbra {
namespace {

TEST(CaseFoldTest, FoldsEveryCodePointAsQtDoes) {
    int differences = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (FoldCase(c) != QChar::toCaseFolded(c) && ++differences <= 5) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c);
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(FoldCase(0x110000), char32_t(0x110000));
}

TEST(CaseFoldTest, ComparesNamesAsQtDoes) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"SizeWidth", "sizewidth"},
        {"SizeWidth", "SizeWidt"},
        {"\xC3\x84rger", "\xC3\xA4RGER"},         // Ärger, äRGER
        {"\xC5\xBF", "S"},                        // long s folds to s
        {"\xE2\x84\xAA", "k"},                    // Kelvin sign folds to k
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"}, // Deseret capital and small long I
        {"stra\xC3\x9F"
         "e",
         "STRASSE"}, // no full folding: ß is not ss
        {"", ""},
        {"a", ""},
    };
    for (const Case& c : cases) {
        const bool qt =
            QString::fromUtf8(c.a).compare(QString::fromUtf8(c.b), Qt::CaseInsensitive) == 0;
        EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), qt) << c.a << " / " << c.b;
        EXPECT_EQ(SameNameIgnoringCase(c.b, c.a), qt) << c.b << " / " << c.a;
    }
}

TEST(CaseFoldTest, BytesThatAreNoUtf8MatchOnlyThemselves) {
    EXPECT_TRUE(SameNameIgnoringCase("a\xFF", "A\xFF"));
    EXPECT_FALSE(SameNameIgnoringCase("a\xFF", "a\xFE"));
    EXPECT_FALSE(SameNameIgnoringCase("a\xC3", "a"));    // a cut sequence
    EXPECT_FALSE(SameNameIgnoringCase("\xC0\xAF", "/")); // overlong
}

} // namespace
} // namespace nimbra
