#pragma once

#include "SkinArchives.h"

#include <QString>

namespace nimbra::app {

using dialogs::SkinArchiveName;

// Points the skin library at the folder "skin" of the program's data and at the archive of
// `uiLanguage`.
void SelectSkin(int uiLanguage);

class CNimbra;

// Creates the main window in `uiLanguage` with its icon, placed in the middle of the screen
// and fitted to it, and shows it.
void ShowMainWindow(CNimbra& window, int uiLanguage);

// Runs the desktop program: language from the system, one copy at a time (a second start shows
// notice 156 and ends), the main window until it is closed. The exit code is always 0.
int RunNimbra();

} // namespace nimbra::app
