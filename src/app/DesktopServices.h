#pragma once

#include "Languages.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace nimbra::app {

// What the main window asks of the desktop: the file and folder choosers and opening a file
// with the program the desktop associates with it. Tests put their own in its place.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // The existing files picked by the user among the supported images (the filter of
    // ImageFileFilter, first entry selected), the dialog opening at `startFolder`, in the order
    // given: one, or several picked or typed at once; none when the user cancels.
    virtual QStringList ChooseImageFiles(QWidget* owner, Language language,
                                         const QString& startFolder) = 0;
    // A folder picked by the user, the dialog opening at `startFolder`, without a '/' at its end
    // (unless it is the root); nothing when the user cancels.
    virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                                const QString& startFolder) = 0;
    // Whether the desktop has a program registered that opens `path`.
    virtual bool HasHandlerFor(const QString& path) = 0;
    // Opens `path` in the program the desktop associates with it; false when the desktop could
    // not be asked (whether the program then opens it is not known).
    virtual bool OpenFile(const QString& path) = 0;
};

// The file dialog's filter: all supported images first, then one entry per format, then all
// files, with the labels in the interface language.
QString ImageFileFilter(Language language);

// The dialogs the real desktop shows, set up and not yet shown: the open-file dialog of
// ChooseImageFiles and the folder dialog of ChooseFolder.
std::unique_ptr<QFileDialog> MakeImageFileDialog(QWidget* owner, Language language,
                                                 const QString& startFolder);
std::unique_ptr<QFileDialog> MakeFolderDialog(QWidget* owner, const QString& title,
                                              const QString& startFolder);

// The real dialogs (QFileDialog), the desktop's registered programs (HasDesktopHandler) and
// QDesktopServices.
class SystemDesktopServices : public DesktopServices {
public:
    QStringList ChooseImageFiles(QWidget* owner, Language language,
                                 const QString& startFolder) override;
    std::optional<QString> ChooseFolder(QWidget* owner, const QString& title,
                                        const QString& startFolder) override;
    bool HasHandlerFor(const QString& path) override;
    bool OpenFile(const QString& path) override;
};

} // namespace nimbra::app
