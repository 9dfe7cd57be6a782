#pragma once

#include "DesktopServices.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace nimbra::bench {

// The desktop of the benchmarks of the main window: its folder chooser picks `folder` at once,
// every other chooser is cancelled and no file has a program to open it.
class FolderDesktop : public app::DesktopServices {
public:
    QString folder;

    QStringList ChooseImageFiles(QWidget*, nimbra::Language, const QString&) override { return {}; }
    std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
        return folder;
    }
    bool HasHandlerFor(const QString&) override { return false; }
    bool OpenFile(const QString&) override { return false; }
};

} // namespace nimbra::bench
