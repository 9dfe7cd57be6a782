/*
 * Checks the lookup of interface texts by numeric id and the mapping between locales, Windows
 * language ids and the three supported languages. SetStringLanguage changes shared state that
 * later loads read, so every test that loads text sets the language itself and does not depend on
 * test order. Raw loads go into a buffer prefilled with a marker, which shows both what was
 * written and where writing stopped.
 */
#include "LocalizedString.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace nimbra {
namespace {

// No expected text may contain this character: Written would stop at it, and a stray write of it
// would look untouched.
constexpr char16_t kUntouched = u'#';
using Buffer = std::array<char16_t, 2100>;

// The buffer is far larger than the highest limit used, 260, so a write past the limit lands
// inside the array and can be detected.
Buffer FreshBuffer() {
    Buffer buffer;
    buffer.fill(kUntouched);
    return buffer;
}

// The text up to the first untouched unit.
std::u16string Written(const Buffer& buffer) {
    std::u16string text;
    for (char16_t c : buffer) {
        // A terminating zero is not a stop here. If the loader wrote one, it would join the text
        // and fail the comparison.
        if (c == kUntouched) {
            break;
        }
        text += c;
    }
    return text;
}

// With from = 0 this means nothing was written at all; with from equal to the buffer size it is
// trivially true.
bool UntouchedFrom(const Buffer& buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != kUntouched) {
            return false;
        }
    }
    return true;
}

TEST(LoadLocalizedStringTest, BlocksDecideTheResult) {
    SetStringLanguage(Language::English);
    Buffer buffer = FreshBuffer();
    // Blocks hold 16 ids, as in Windows string tables: 100 / 16 + 1 = 7, which covers 96 to 111.
    // The block exists because 111 has a text, so the result is 1 although id 100 itself has none
    // and nothing is written.
    EXPECT_EQ(LoadLocalizedString(buffer.data(), 260, 100), 1) << "id 100 lies in block 7";
    EXPECT_TRUE(UntouchedFrom(buffer, 0));
    // These ids lie in blocks without texts, hence 0. 95 is the last id before block 7 and 224 the
    // first after block 14, which ends at 223; the largest unsigned value must not wrap into a
    // valid block.
    for (unsigned id : {50u, 95u, 224u, 0xFFFFFFFFu}) {
        EXPECT_EQ(LoadLocalizedString(buffer.data(), 260, id), 0) << id;
        EXPECT_TRUE(UntouchedFrom(buffer, 0)) << id;
    }
}

TEST(LoadLocalizedStringTest, CutsAtTheLimitAndWritesNothingAfter) {
    SetStringLanguage(Language::English);
    const std::u16string full = u"Please add image files to be converted!";
    // The text has 39 units. Limit 10 keeps "Please add", limit 39 keeps everything with no room
    // reserved for a terminator, and limit 0 still returns 1 but writes nothing.
    for (unsigned limit : {0u, 1u, 10u, unsigned(full.size()), 260u}) {
        Buffer buffer = FreshBuffer();
        ASSERT_EQ(LoadLocalizedString(buffer.data(), limit, 111), 1);
        const std::size_t kept = std::min<std::size_t>(limit, full.size());
        EXPECT_EQ(Written(buffer), full.substr(0, kept)) << limit;
        EXPECT_TRUE(UntouchedFrom(buffer, kept)) << limit;
    }
}

TEST(LoadLocalizedStringTest, FollowsTheStringLanguage) {
    // The same id is read after each switch, so a text remembered from the previous language would
    // be noticed.
    SetStringLanguage(Language::Japanese);
    EXPECT_EQ(StringLangId(), 1041);
    EXPECT_EQ(LocalizedString(114), QStringLiteral("不正な数値"));
    SetStringLanguage(Language::Chinese);
    EXPECT_EQ(StringLangId(), 2052);
    EXPECT_EQ(LocalizedString(114), QStringLiteral("非法数值"));
    SetStringLanguage(Language::English);
    EXPECT_EQ(StringLangId(), 1033);
    EXPECT_EQ(LocalizedString(114), "Invalid numeric value.");
}

TEST(LoadLocalizedStringTest, TextsKeepBlanksQuotesAndLineFeeds) {
    // Texts must match to the last blank: 155 ends with one in English and Chinese but not in
    // Japanese. Id 175 is empty, yet its load still returns 1.
    const struct {
        Language language;
        unsigned id;
        std::u16string text;
    } cases[] = {
        {Language::English, 155, u"Undentified "},
        {Language::Chinese, 155, u"未识别 "},
        {Language::Japanese, 155, u"認識されません"},
        {Language::English, 164, u"File \""},
        {Language::Japanese, 164, u"フィアル\""},
        {Language::Chinese, 164, u"文件\""},
        {Language::English, 165, u"\" existed.\nOverwrite the file?"},
        {Language::Japanese, 165, u"既に存在した\nに上書きするかどうか?"},
        {Language::Chinese, 165, u"\"已存在\n是否覆盖？"},
        {Language::English, 109,
         u"Open password and Permission password can't be the same,\n Please try again."},
        {Language::English, 161, u"Notice"},
        {Language::Chinese, 161, u"提示"},
        {Language::English, 192, u"Error"},
        {Language::Japanese, 192, u"エラー"},
        {Language::English, 154, u"(pixels)"},
        {Language::Japanese, 209, u"２つの権限パスワードは一致しません"},
        {Language::English, 116, u"1"},
        {Language::English, 130, u"1"},
        {Language::Chinese, 130, u"11"},
        {Language::Chinese, 144, u"11"},
        {Language::Chinese, 146, u"11"},
        {Language::Chinese, 145, u"1"},
        {Language::Japanese, 151, u"1"},
        {Language::English, 175, u""},
        {Language::English, 216, u"Select output folder:"},
    };
    for (const auto& c : cases) {
        SetStringLanguage(c.language);
        Buffer buffer = FreshBuffer();
        ASSERT_EQ(LoadLocalizedString(buffer.data(), 260, c.id), 1);
        EXPECT_EQ(Written(buffer), c.text) << c.language << " " << c.id;
        // The QString route must give the same text as the buffer route.
        EXPECT_EQ(LocalizedString(c.id), QString::fromStdU16String(c.text));
    }
}

TEST(LoadLocalizedStringTest, AboutParagraphsHaveTheirShape) {
    for (const Language language : {Language::Chinese, Language::English, Language::Japanese}) {
        SetStringLanguage(language);
        QString joined;
        // All seven paragraphs are joined without separators, so each has to bring its own line
        // break.
        for (unsigned id = 217; id <= 223; ++id) {
            const QString text = LocalizedString(id);
            ASSERT_FALSE(text.isEmpty()) << id;
            EXPECT_LE(text.size(), 1000) << language << " " << id;
            // Every paragraph except the last ends with its only line feed, which makes seven
            // lines in total.
            EXPECT_EQ(text.endsWith(u'\n'), id != 223) << language << " " << id;
            EXPECT_EQ(text.count(u'\n'), id != 223 ? 1 : 0) << language << " " << id;
            if (id == 217) {
                EXPECT_TRUE(text.startsWith(u' ')) << language;
            } else {
                // Exactly four blanks of indent: a fifth would fail the check on text[4].
                EXPECT_TRUE(text.startsWith(QStringLiteral("    ")) && text[4] != u' ')
                    << language << " " << id;
            }
            joined += text;
        }
        // Searched in the joined text, so a term may move between paragraphs but must stay in
        // Latin letters in all three languages.
        for (const char* subject : {"Nimbra", "JPEG", "PNG", "BMP", "GIF", "TIFF", "JPEG 2000",
                                    "JBIG2", "PDF", "A4", "AES-256", "nimbra-convert"}) {
            EXPECT_TRUE(joined.contains(QLatin1String(subject))) << language << " " << subject;
        }
    }
}

TEST(LanguageIdsTest, LocalesMapToWindowsLanguageIds) {
    // The territory matters, not just the language: a Windows id is the sublanguage times 1024
    // plus the primary language, so zh_TW is 1 * 1024 + 4 = 1028 and zh_CN is 2 * 1024 + 4 = 2052.
    // The "C" locale counts as US English.
    const struct {
        const char* locale;
        int32_t langId;
    } cases[] = {
        {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"ja_JP", 1041}, {"en_US", 1033},
        {"en_GB", 2057}, {"en_AU", 3081}, {"de_DE", 1031}, {"fr_FR", 1036}, {"ko_KR", 1042},
        {"ru_RU", 1049}, {"pt_BR", 1046}, {"pt_PT", 2070}, {"C", 1033},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LangIdOfLocale(QLocale(QString::fromLatin1(c.locale))), c.langId) << c.locale;
    }
}

TEST(LanguagesTest, EachLanguageHasItsRowAndLanguageIdsFindTheirLanguage) {
    EXPECT_EQ(LanguageOfLangId(2052), Language::Chinese);
    EXPECT_EQ(LanguageOfLangId(1033), Language::English);
    EXPECT_EQ(LanguageOfLangId(1041), Language::Japanese);
    // Unsupported ids fall back to English. The whole id decides, so 1028 does not become Chinese
    // although it shares its primary language with 2052.
    EXPECT_EQ(LanguageOfLangId(1031), Language::English);
    EXPECT_EQ(LanguageOfLangId(1028), Language::English);
    EXPECT_EQ(TraitsOf(Language::Chinese).langId, 2052);
    EXPECT_EQ(TraitsOf(Language::English).langId, 1033);
    EXPECT_EQ(TraitsOf(Language::Japanese).langId, 1041);
    // The language dialog's list, by index.
    EXPECT_EQ(LanguageAt(0), Language::Chinese);
    EXPECT_EQ(LanguageAt(1), Language::English);
    EXPECT_EQ(LanguageAt(2), Language::Japanese);
    // Indexes on either side of the list give no language instead of a default.
    EXPECT_EQ(LanguageAt(3), std::nullopt);
    EXPECT_EQ(LanguageAt(-1), std::nullopt);
    for (const LanguageTraits& row : kLanguages) {
        // Addresses are compared, so TraitsOf must return a reference into kLanguages, not a copy,
        // and two rows for one language would fail.
        EXPECT_EQ(&TraitsOf(row.language), &row) << row.name;
    }
}

} // namespace
} // namespace nimbra
