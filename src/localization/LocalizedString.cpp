/*
 * Turns a Qt locale into a Windows LANGID, keeps one such id for the whole process and fetches
 * message texts under it. Both text lookups take the id from StringLangId, keep its low 16 bits
 * and pass it with the string id to FindStringText. The id lives in a single atomic, filled either
 * by SetStringLanguage or, failing that, by the first lookup from the system locale, so no
 * start-up call is needed.
 */
#include "LocalizedString.h"

#include "StringTables.h"

#include <QLocale>
#include <algorithm>
#include <atomic>

namespace nimbra {

namespace {

// No LANGID has this value: StringLangId has not been asked for yet.
constexpr int32_t kNotYetSet = -1;
// Relaxed order is enough for this atomic, as no other data is published through it.
std::atomic<int32_t> stringLangId{kNotYetSet};

// The primary language fills the low ten bits and the sublanguage the bits above: 0x09 with 0x02
// gives 2048 + 9 = 2057.
constexpr int32_t MakeLangId(int primary, int sublanguage) {
    return (sublanguage << 10) | primary;
}

int32_t EnglishLangId(QLocale::Territory territory) {
    switch (territory) {
    case QLocale::UnitedKingdom:
        return MakeLangId(0x09, 0x02);
    case QLocale::Australia:
        return MakeLangId(0x09, 0x03);
    case QLocale::Canada:
        return MakeLangId(0x09, 0x04);
    case QLocale::NewZealand:
        return MakeLangId(0x09, 0x05);
    case QLocale::Ireland:
        return MakeLangId(0x09, 0x06);
    case QLocale::SouthAfrica:
        return MakeLangId(0x09, 0x07);
    case QLocale::Jamaica:
        return MakeLangId(0x09, 0x08);
    case QLocale::Belize:
        return MakeLangId(0x09, 0x0A);
    case QLocale::TrinidadAndTobago:
        return MakeLangId(0x09, 0x0B);
    case QLocale::Zimbabwe:
        return MakeLangId(0x09, 0x0C);
    case QLocale::Philippines:
        return MakeLangId(0x09, 0x0D);
    case QLocale::India:
        return MakeLangId(0x09, 0x10);
    case QLocale::Malaysia:
        return MakeLangId(0x09, 0x11);
    case QLocale::Singapore:
        return MakeLangId(0x09, 0x12);
    default:
        return kLangIdEnglish;
    }
}

// The territory decides first; the script counts only for a territory not listed. Hong Kong gives
// 3076 in either script, while Traditional script with an unlisted territory gives Taiwan's 1028.
int32_t ChineseLangId(const QLocale& locale) {
    switch (locale.territory()) {
    case QLocale::China:
        return kLangIdChinese;
    case QLocale::Taiwan:
        return MakeLangId(0x04, 0x01);
    case QLocale::HongKong:
        return MakeLangId(0x04, 0x03);
    case QLocale::Singapore:
        return MakeLangId(0x04, 0x04);
    case QLocale::Macau:
        return MakeLangId(0x04, 0x05);
    default:
        return locale.script() == QLocale::TraditionalChineseScript ? MakeLangId(0x04, 0x01)
                                                                    : kLangIdChinese;
    }
}

// Windows primary language ids; each takes its default sublanguage (1).
struct PrimaryLanguage {
    QLocale::Language language;
    int primary;
};
// LangIdOfLocale searches these rows only for languages its switch does not settle, so Chinese,
// Japanese and English have none. The search takes the first match, so the order of distinct
// languages does not matter.
constexpr PrimaryLanguage kPrimaryLanguages[] = {
    {QLocale::Arabic, 0x01},          {QLocale::Bulgarian, 0x02},
    {QLocale::Catalan, 0x03},         {QLocale::Czech, 0x05},
    {QLocale::Danish, 0x06},          {QLocale::German, 0x07},
    {QLocale::Greek, 0x08},           {QLocale::Spanish, 0x0A},
    {QLocale::Finnish, 0x0B},         {QLocale::French, 0x0C},
    {QLocale::Hebrew, 0x0D},          {QLocale::Hungarian, 0x0E},
    {QLocale::Icelandic, 0x0F},       {QLocale::Italian, 0x10},
    {QLocale::Korean, 0x12},          {QLocale::Dutch, 0x13},
    {QLocale::NorwegianBokmal, 0x14}, {QLocale::Polish, 0x15},
    {QLocale::Portuguese, 0x16},      {QLocale::Romanian, 0x18},
    {QLocale::Russian, 0x19},         {QLocale::Croatian, 0x1A},
    {QLocale::Slovak, 0x1B},          {QLocale::Albanian, 0x1C},
    {QLocale::Swedish, 0x1D},         {QLocale::Thai, 0x1E},
    {QLocale::Turkish, 0x1F},         {QLocale::Urdu, 0x20},
    {QLocale::Indonesian, 0x21},      {QLocale::Ukrainian, 0x22},
    {QLocale::Belarusian, 0x23},      {QLocale::Slovenian, 0x24},
    {QLocale::Estonian, 0x25},        {QLocale::Latvian, 0x26},
    {QLocale::Lithuanian, 0x27},      {QLocale::Persian, 0x29},
    {QLocale::Vietnamese, 0x2A},      {QLocale::Hindi, 0x39},
};

} // namespace

int32_t SystemLangId() {
    return LangIdOfLocale(QLocale::system());
}

int32_t LangIdOfLocale(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::Chinese:
        return ChineseLangId(locale);
    case QLocale::Japanese:
        return kLangIdJapanese;
    case QLocale::English:
        return EnglishLangId(locale.territory());
    case QLocale::Portuguese:
        // Portugal gets 2070; every other territory gets Brazil's 1046.
        return locale.territory() == QLocale::Portugal ? MakeLangId(0x16, 0x02)
                                                       : MakeLangId(0x16, 0x01);
    default:
        break;
    }
    for (const PrimaryLanguage& entry : kPrimaryLanguages) {
        if (entry.language == locale.language()) {
            // German, for example, gives 1024 + 7 = 1031, whatever its territory.
            return MakeLangId(entry.primary, 0x01);
        }
    }
    return kLangIdEnglish;
}

int32_t StringLangId() {
    int32_t langId = stringLangId.load(std::memory_order_relaxed);
    if (langId == kNotYetSet) {
        // The first reader fixes the start value; a SetStringLanguage that came first wins.
        stringLangId.compare_exchange_strong(langId, SystemLangId(), std::memory_order_relaxed);
        // Reading again is necessary: when the exchange succeeds, langId still holds kNotYetSet.
        // The reload yields the value that won, whichever thread stored it.
        langId = stringLangId.load(std::memory_order_relaxed);
    }
    return langId;
}

// Affects later lookups only; texts already fetched are copies and keep their old language.
void SetStringLanguage(Language language) {
    stringLangId.store(TraitsOf(language).langId, std::memory_order_relaxed);
}

int LoadLocalizedString(char16_t* buffer, unsigned limit, unsigned id) {
    const std::optional<std::u16string_view> text =
        FindStringText(static_cast<uint16_t>(StringLangId() & 0xFFFF), id);
    if (!text) {
        return 0;
    }
    // A longer text is cut without notice: 20 code units with a limit of 8 copy 8 and still return
    // 1.
    const std::size_t count = std::min<std::size_t>(text->size(), limit);
    std::copy_n(text->data(), count, buffer);
    return 1;
}

QString LocalizedString(unsigned id) {
    const std::optional<std::u16string_view> text =
        FindStringText(static_cast<uint16_t>(StringLangId() & 0xFFFF), id);
    // The length is passed explicitly because table texts are counted, not ended by a zero.
    return text ? QString::fromUtf16(text->data(), qsizetype(text->size())) : QString();
}

} // namespace nimbra
