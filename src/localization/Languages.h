#pragma once

#include "StringTables.h"

#include <cstdint>
#include <iterator>
#include <optional>

namespace nimbra {

// The languages of the interface, in the order of the language dialog's list.
enum class Language { Chinese, English, Japanese };

// What varies with the interface language.
struct LanguageTraits {
    Language language;
    const char* name;        // in English, for logs and test messages
    uint16_t langId;         // the LANGID of its string table
    const char* skinArchive; // the skin archive of its layouts
    const char* helpName;    // the help document, without the ending of its form (".doc", ".html")
    // Qt's catalogue of its own texts (buttons of message boxes, file dialogs) in the language;
    // empty where Qt's own texts are the language's.
    const char* qtCatalogue;
    // The image file dialog's filters: every supported image, and every file.
    const char16_t* imagesFilter;
    const char16_t* allFilesFilter;
};

inline constexpr LanguageTraits kLanguages[] = {
    {Language::Chinese, "Chinese", kLangIdChinese, "nimbraskinRes_Cn.zip", "Nimbra_Cn",
     "qtbase_zh_CN", u"所有支持的图像", u"所有文件"},
    {Language::English, "English", kLangIdEnglish, "nimbraskinRes_En.zip", "Nimbra_En", "",
     u"All supported images", u"All files"},
    {Language::Japanese, "Japanese", kLangIdJapanese, "nimbraskinRes_JP.zip", "Nimbra_JP",
     "qtbase_ja", u"サポートされているすべての画像", u"すべてのファイル"},
};

// The row of `language` in kLanguages.
constexpr const LanguageTraits& TraitsOf(Language language) {
    return kLanguages[static_cast<int>(language)];
}

// The interface language of a LANGID: Chinese for 2052 (Chinese, PRC), Japanese for 1041,
// English for every other LANGID (other Chinese variants included).
constexpr Language LanguageOfLangId(int32_t langId) {
    for (const LanguageTraits& traits : kLanguages) {
        if (traits.langId == langId) {
            return traits.language;
        }
    }
    return Language::English;
}

// The language at `index` of the language dialog's list; nothing for an index outside it.
constexpr std::optional<Language> LanguageAt(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kLanguages))) {
        return std::nullopt;
    }
    return kLanguages[index].language;
}

// Writes the language's name, for logs and test messages.
template <class Stream> auto& operator<<(Stream& out, Language language) {
    out << TraitsOf(language).name;
    return out;
}

} // namespace nimbra
