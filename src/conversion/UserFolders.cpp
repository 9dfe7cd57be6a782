/*
 * Asks Qt for a standard folder and falls back to the home folder when Qt names none or the path
 * is not a directory.
 */
#include "UserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace nimbra {
namespace {

QString ExistingOrHome(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    // isDir follows symbolic links, so a link to a directory is accepted.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        return folder;
    }
    return QDir::homePath();
}

} // namespace

QString DesktopFolder() {
    return ExistingOrHome(QStandardPaths::DesktopLocation);
}

QString DocumentsFolder() {
    return ExistingOrHome(QStandardPaths::DocumentsLocation);
}

} // namespace nimbra
