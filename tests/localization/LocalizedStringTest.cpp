#include "LocalizedString.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

namespace nimbra {
namespace {

constexpr char16_t kUntouched = u'#';
using Buffer = std::array<char16_t, 2100>;

Buffer FreshBuffer() {
    Buffer buffer;
    buffer.fill(kUntouched);
    return buffer;
}

// The text up to the first untouched unit.
std::u16string Written(const Buffer& buffer) {
    std::u16string text;
    for (char16_t c : buffer) {
        if (c == kUntouched) {
            break;
        }
        text += c;
    }
    return text;
}

bool UntouchedFrom(const Buffer& buffer, std::size_t from) {
    for (std::size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != kUntouched) {
            return false;
        }
    }
    return true;
}

TEST(LoadLocalizedStringTest, BlocksDecideTheResult) {
    SetStringLanguage(1);
    Buffer buffer = FreshBuffer();
    EXPECT_EQ(LoadLocalizedString(buffer.data(), 260, 100), 1) << "id 100 lies in block 7";
    EXPECT_TRUE(UntouchedFrom(buffer, 0));
    for (unsigned id : {50u, 95u, 224u, 0xFFFFFFFFu}) {
        EXPECT_EQ(LoadLocalizedString(buffer.data(), 260, id), 0) << id;
        EXPECT_TRUE(UntouchedFrom(buffer, 0)) << id;
    }
}

TEST(LoadLocalizedStringTest, CutsAtTheLimitAndWritesNothingAfter) {
    SetStringLanguage(1);
    const std::u16string full = u"Please add image files to be converted!";
    for (unsigned limit : {0u, 1u, 10u, unsigned(full.size()), 260u}) {
        Buffer buffer = FreshBuffer();
        ASSERT_EQ(LoadLocalizedString(buffer.data(), limit, 111), 1);
        const std::size_t kept = std::min<std::size_t>(limit, full.size());
        EXPECT_EQ(Written(buffer), full.substr(0, kept)) << limit;
        EXPECT_TRUE(UntouchedFrom(buffer, kept)) << limit;
    }
}

TEST(LoadLocalizedStringTest, FollowsTheStringLanguage) {
    SetStringLanguage(2);
    EXPECT_EQ(StringLangId(), 1041);
    EXPECT_EQ(LocalizedString(114), QStringLiteral("不正な数値"));
    SetStringLanguage(0);
    EXPECT_EQ(StringLangId(), 2052);
    EXPECT_EQ(LocalizedString(114), QStringLiteral("非法数值"));
    for (int ignored : {3, -1, 1041, 100}) {
        SetStringLanguage(ignored);
        EXPECT_EQ(StringLangId(), 2052) << ignored;
    }
    SetStringLanguage(1);
    EXPECT_EQ(StringLangId(), 1033);
    EXPECT_EQ(LocalizedString(114), "Invalid numeric value.");
}

TEST(LoadLocalizedStringTest, TextsKeepBlanksQuotesAndLineFeeds) {
    const struct {
        int language;
        unsigned id;
        std::u16string text;
    } cases[] = {
        {1, 155, u"Undentified "},
        {0, 155, u"未识别 "},
        {2, 155, u"認識されません"},
        {1, 164, u"File \""},
        {2, 164, u"フィアル\""},
        {0, 164, u"文件\""},
        {1, 165, u"\" existed.\nOverwrite the file?"},
        {2, 165, u"既に存在した\nに上書きするかどうか?"},
        {0, 165, u"\"已存在\n是否覆盖？"},
        {1, 109, u"Open password and Permission password can't be the same,\n Please try again."},
        {1, 161, u"Notice"},
        {0, 161, u"提示"},
        {1, 192, u"Error"},
        {2, 192, u"エラー"},
        {1, 154, u"(pixels)"},
        {2, 209, u"２つの権限パスワードは一致しません"},
        {1, 116, u"1"},
        {1, 130, u"1"},
        {0, 130, u"11"},
        {0, 144, u"11"},
        {0, 146, u"11"},
        {0, 145, u"1"},
        {2, 151, u"1"},
        {1, 175, u""},
        {1, 216, u"Select output folder:"},
    };
    for (const auto& c : cases) {
        SetStringLanguage(c.language);
        Buffer buffer = FreshBuffer();
        ASSERT_EQ(LoadLocalizedString(buffer.data(), 260, c.id), 1);
        EXPECT_EQ(Written(buffer), c.text) << c.language << " " << c.id;
        EXPECT_EQ(LocalizedString(c.id), QString::fromStdU16String(c.text));
    }
}

TEST(LoadLocalizedStringTest, AboutParagraphsHaveTheirShape) {
    for (int language : {0, 1, 2}) {
        SetStringLanguage(language);
        QString joined;
        for (unsigned id = 217; id <= 223; ++id) {
            const QString text = LocalizedString(id);
            ASSERT_FALSE(text.isEmpty()) << id;
            EXPECT_LE(text.size(), 1000) << language << " " << id;
            EXPECT_EQ(text.endsWith(u'\n'), id != 223) << language << " " << id;
            EXPECT_EQ(text.count(u'\n'), id != 223 ? 1 : 0) << language << " " << id;
            if (id == 217) {
                EXPECT_TRUE(text.startsWith(u' ')) << language;
            } else {
                EXPECT_TRUE(text.startsWith(QStringLiteral("    ")) && text[4] != u' ')
                    << language << " " << id;
            }
            joined += text;
        }
        for (const char* subject : {"Nimbra", "JPEG", "PNG", "BMP", "GIF", "TIFF", "JPEG 2000",
                                    "JBIG2", "PDF", "A4", "AES-256", "nimbra-convert"}) {
            EXPECT_TRUE(joined.contains(QLatin1String(subject))) << language << " " << subject;
        }
    }
}

TEST(LanguageIdsTest, LocalesMapToWindowsLanguageIds) {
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

TEST(LanguageIdsTest, InterfaceLanguagesAndLanguageIds) {
    EXPECT_EQ(UiLanguageForLangId(2052), 0);
    EXPECT_EQ(UiLanguageForLangId(1033), 1);
    EXPECT_EQ(UiLanguageForLangId(1041), 2);
    EXPECT_EQ(UiLanguageForLangId(1031), 1);
    EXPECT_EQ(UiLanguageForLangId(1028), 1);
    EXPECT_EQ(LangIdForUiLanguage(0), 2052);
    EXPECT_EQ(LangIdForUiLanguage(1), 1033);
    EXPECT_EQ(LangIdForUiLanguage(2), 1041);
    EXPECT_EQ(LangIdForUiLanguage(3), std::nullopt);
    EXPECT_EQ(LangIdForUiLanguage(-1), std::nullopt);
}

} // namespace
} // namespace nimbra
