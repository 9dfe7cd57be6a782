#pragma once

#include "Languages.h"

#include <QLocale>
#include <QString>
#include <cstdint>

namespace nimbra {

// The LANGID of `locale`, as Windows numbers languages: Chinese (China) 2052, Japanese 1041,
// English (United States) 1033, other English and Chinese variants and other languages their
// own LANGID (English (United Kingdom) 2057, German 1031, ...). The C locale and languages this
// mapping does not know count as English (United States).
int32_t LangIdOfLocale(const QLocale& locale);

// The LANGID of the system's locale (QLocale::system()).
int32_t SystemLangId();

// The process-wide language of every string lookup: its low 16 bits are a LANGID. It starts as
// SystemLangId() and afterwards changes only through SetStringLanguage. Safe to read and set
// from any thread.
int32_t StringLangId();

// Sets StringLangId to the LANGID of `language`'s string table.
void SetStringLanguage(Language language);

// Copies the text of string `id` in the language StringLangId into `buffer`, at most `limit`
// UTF-16 code units, and returns 1; writes nothing else, no terminating zero either, so the
// caller passes a zero-filled buffer larger than the texts it asks for. Returns 0 and leaves the
// buffer untouched when the language has no block for the id (any id outside 96 to 223). A
// LANGID without a table of its own uses the English table.
int LoadLocalizedString(char16_t* buffer, unsigned limit, unsigned id);

// The whole text of string `id` in the language StringLangId; empty when there is none.
QString LocalizedString(unsigned id);

} // namespace nimbra
