/*
 * Finds a data folder beside the executable or in the install layout.
 */
#include "ProgramFolders.h"

#include "NimbraInstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nimbra::ui {

QString ProgramDataFolder(const QString& name) {
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString beside = programs.filePath(name);
    if (QFileInfo(beside).isDir()) {
        return beside;
    }
    const QString installed = QString::fromUtf8(kDataFolderFromPrograms) + u'/' + name;
    // cleanPath resolves the ".." in the text alone, so the folder need not exist.
    return QDir::cleanPath(programs.filePath(installed));
}

} // namespace nimbra::ui
