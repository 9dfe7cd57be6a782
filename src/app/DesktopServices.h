#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace nimbra::app {

// What the main window asks of the desktop: the file and folder choosers and opening a file
// with the program the desktop associates with it. Tests put their own in its place.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // One existing file picked by the user among the supported images (the filter of
    // ImageFileFilter, first entry selected); nothing when the user cancels.
    virtual std::optional<QString> ChooseImageFile(QWidget* owner, int uiLanguage) = 0;
    // A folder picked by the user, without a '/' at its end (unless it is the root); nothing
    // when the user cancels.
    virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title) = 0;
    // Opens `path` in the program the desktop associates with it; failures are not reported.
    virtual void OpenFile(const QString& path) = 0;
};

// The file dialog's filter: all supported images first, then one entry per format, then all
// files, with the labels in the interface language.
QString ImageFileFilter(int uiLanguage);

// The real dialogs (QFileDialog) and QDesktopServices.
class SystemDesktopServices : public DesktopServices {
public:
    std::optional<QString> ChooseImageFile(QWidget* owner, int uiLanguage) override;
    std::optional<QString> ChooseFolder(QWidget* owner, const QString& title) override;
    void OpenFile(const QString& path) override;
};

} // namespace nimbra::app
