#pragma once

#include <QString>

namespace nimbra::app {

// Whether the desktop has an application registered for the file `path`, as the XDG desktop
// entry and MIME association rules give it: a desktop entry in an applications folder of
// XDG_DATA_HOME and XDG_DATA_DIRS that lists the file's MIME type (taken from its name or from
// its content, under any of its names) in its MimeType key, or an association of a
// mimeapps.list in the configuration and data folders that names an installed desktop entry.
// Hidden entries and associations the user removed do not count. Reads the folders anew at
// each call.
bool HasDesktopHandler(const QString& path);

} // namespace nimbra::app
