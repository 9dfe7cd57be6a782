#pragma once

#include "NimbraDialog.h"

namespace nimbra::ui {
class COptionUI;
class CEditUI;
} // namespace nimbra::ui

namespace nimbra::dialogs {

// The security dialog: an open password, a permission password (each typed twice) and fast web
// view. On Save it checks and stores them in the owner's conversion settings, in memory only.
class SetOutPassword : public NimbraDialog {
public:
    using NimbraDialog::NimbraDialog;

    QString GetWindowClassName() const override { return QStringLiteral("PassWordSetDialog"); }
    QString SkinFile() const override { return QStringLiteral("SetOutPassword.xml"); }
    void OnSkinLoaded() override;
    void LoadSettings() override;
    void OnNotification(ui::Notification& msg) override;

private:
    // One password with its check box, its two edits and its "Sure" control.
    struct PasswordGroup {
        ui::COptionUI* check = nullptr;
        ui::CEditUI* entry = nullptr;
        ui::CEditUI* again = nullptr;
        ui::CControlUI* sure = nullptr;
    };
    static void SwitchEdits(const PasswordGroup& group, bool on);
    static void SwitchEdit(ui::CEditUI* edit, bool on);
    void FollowCheckBox(const PasswordGroup& group);
    // Checks and stores one password; false when the Save stops here.
    bool StorePassword(const PasswordGroup& group, bool& flag, QString& password,
                       QString& confirmation, unsigned emptyMessage, unsigned differMessage);
    void Save();

    PasswordGroup user_;
    PasswordGroup owner_;
    ui::COptionUI* fastWebView_ = nullptr;
};

// Whether two texts are equal when the letters A to Z are compared without regard to case (and
// every other character exactly).
bool EqualIgnoringAsciiCase(const QString& a, const QString& b);

} // namespace nimbra::dialogs
