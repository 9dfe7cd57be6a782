#pragma once

#include <QString>

namespace nimbra::ui {

// The folder of the program's data `name` ("skin" for the skin archives, "doc" for the help
// documents), as an absolute path without a trailing slash.
//
// The folder `name` beside the executable wins when it exists: that is the build tree, where
// the programs and their data folders stand side by side. Otherwise it is the installed folder,
// `<executable's folder>/../share/nimbra/<name>` for the usual layout (the relative path comes
// from the install directories the build was configured with), with ".." resolved. The result
// is returned even when that folder does not exist either; callers report what they miss.
// Needs a QCoreApplication (the executable's folder is asked of it).
QString ProgramDataFolder(const QString& name);

} // namespace nimbra::ui
