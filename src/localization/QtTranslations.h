#pragma once

#include "Languages.h"

namespace nimbra {

// Qt's own texts (the buttons of message boxes, the file and folder dialogs) in the interface
// language `language` (its qtCatalogue), from the translations that Qt
// installs (Debian's qt6-translations-l10n). The translation of the language before is taken
// out first, so English shows Qt's own English again. Call on the UI thread, at start and at
// every language switch. Returns whether a translation is in use: false for English and when
// the language's translation is not installed (Qt's English texts then stay).
bool UseQtTranslations(Language language);

} // namespace nimbra
