#pragma once

#include "NimbraDialog.h"

namespace nimbra::dialogs {

// The image information dialog: the selected image's format, pixel size, resolution, bit
// depths, compression, colour space, fax coding and file name, read again from the file when the
// dialog opens. A file that cannot be read is reported in a message box captioned "info"; the
// labels not filled keep the skin's texts.
class DocInfoDialog : public NimbraDialog {
public:
    using NimbraDialog::NimbraDialog;

    QString GetWindowClassName() const override { return QStringLiteral("FileInfo"); }
    QString SkinFile() const override { return QStringLiteral("FileInfo.xml"); }
    void LoadSettings() override;
    void OnNotification(ui::Notification& msg) override;
    long HandleDialogKey(int key) override;

private:
    void SetLabel(const char* name, const QString& text);
};

} // namespace nimbra::dialogs
