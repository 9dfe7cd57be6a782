#pragma once

#include <QString>

namespace nimbra {

// The user's desktop and documents folders as the desktop names them (the XDG user folders of
// user-dirs.dirs, "~/Desktop" and "~/Documents" when none is configured), without a '/' at
// their end. Where that folder does not exist (a fresh account, a minimal desktop, a folder
// removed), the home folder stands in, so that an output folder chosen as "Desktop" or
// "Documents" always exists. Read anew at every call; any thread.
QString DesktopFolder();
QString DocumentsFolder();

} // namespace nimbra
