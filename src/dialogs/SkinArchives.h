#pragma once

#include <QString>

namespace nimbra::dialogs {

// The skin archive of an interface language: "nimbraskinRes_Cn.zip" for 0 (Chinese),
// "nimbraskinRes_JP.zip" for 2 (Japanese), "nimbraskinRes_En.zip" for 1 and any other value.
QString SkinArchiveName(int uiLanguage);

} // namespace nimbra::dialogs
