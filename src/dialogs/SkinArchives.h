#pragma once

#include "Languages.h"

#include <QString>

namespace nimbra::dialogs {

// The skin archive of an interface language (its skinArchive in kLanguages).
inline QString SkinArchiveName(Language language) {
    return QString::fromLatin1(TraitsOf(language).skinArchive);
}

} // namespace nimbra::dialogs
