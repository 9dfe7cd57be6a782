#pragma once

#include <QString>

namespace nimbra::app {

// The skin archive of an interface language: "nimbraskinRes_Cn.zip" for 0 (Chinese),
// "nimbraskinRes_JP.zip" for 2 (Japanese), "nimbraskinRes_En.zip" for 1 and any other value.
QString SkinArchiveName(int uiLanguage);

// Points the skin library at the folder "skin" of the program's data and at the archive of
// `uiLanguage`.
void SelectSkin(int uiLanguage);

// Runs the desktop program: language from the system, one copy at a time (a second start shows
// notice 156 and ends), the main window until it is closed. The exit code is always 0.
int RunNimbra();

} // namespace nimbra::app
