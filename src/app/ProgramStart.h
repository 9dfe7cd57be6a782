#pragma once

#include "SkinArchives.h"

#include <QString>

namespace nimbra::app {

using dialogs::SkinArchiveName;

// Points the skin library at the folder "skin" of the program's data and at the archive of
// `language`.
void SelectSkin(Language language);

class CNimbra;

// Creates the main window in `language` with its icon, placed in the middle of the screen
// and fitted to it, and shows it.
void ShowMainWindow(CNimbra& window, Language language);

// Runs the desktop program: language from the system, one copy at a time (a second start shows
// notice kMsgAlreadyRunning and ends), the main window until it is closed. The exit code is always
// 0.
int RunNimbra();

} // namespace nimbra::app
