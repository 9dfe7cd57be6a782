#include "InputFiles.h"

#include "FolderScan.h"
#include "ImageInfo.h"
#include "PtlException.h"
#include "WideToAnsi.h"

#include <QDir>
#include <QFileInfo>

namespace nimbra::cli {

namespace {

bool IsImage(const QString& path) {
    try {
        imaging::ProbeImageFile(WideToAnsi(path));
        return true;
    } catch (const PtlException&) {
        return false;
    }
}

QStringList ImagesInFolder(const QString& folder) {
    QStringList images;
    const QDir dir(folder);
    for (const QString& name : ListFolderCandidates(folder)) {
        const QString path = dir.filePath(name);
        if (IsImage(path)) {
            images << path;
        }
    }
    return images;
}

} // namespace

QStringList CollectImageFiles(const QStringList& inputs, QStringList* problems) {
    QStringList files;
    for (const QString& input : inputs) {
        const QFileInfo info(input);
        if (info.isDir()) {
            const QStringList images = ImagesInFolder(input);
            if (images.isEmpty()) {
                problems->append(QStringLiteral("%1: no image in this folder").arg(input));
            }
            files << images;
        } else if (info.exists()) {
            files << input;
        } else {
            problems->append(QStringLiteral("%1: no such file or folder").arg(input));
        }
    }
    return files;
}

} // namespace nimbra::cli
