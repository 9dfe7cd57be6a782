/*
 * Runs a dialog that edits two passwords and a fast web view option held in the owner's conversion
 * settings. OnSkinLoaded looks up the controls and switches the edits off; LoadSettings needs
 * those pointers to show the stored values. From then on notifications drive it: a changed check
 * box switches its edits, and the save button sends both groups through StorePassword, which
 * writes to the settings. Save then refuses two passwords that differ in nothing but ASCII letter
 * case.
 */
#include "SetOutPassword.h"

#include "ButtonUI.h"
#include "EditUI.h"
#include "MessageIds.h"

namespace nimbra::dialogs {
namespace {

constexpr quint32 kEditOffColor = 0xFFC0C0C0;
constexpr quint32 kEditOnColor = 0xFFFFFFFF;
constexpr int kMaxPasswordChars = 32;

// Moves A to Z and nothing else: 'Q' (0x51) becomes 0x51 - 0x41 + 0x61 = 0x71, 'q', while 'É'
// comes back unchanged. The sum is an int, hence the cast back to 16 bits.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

bool EqualIgnoringAsciiCase(const QString& a, const QString& b) {
    // Folding maps one unit to one unit, so texts of different lengths cannot match, and the loop
    // may index both by the size of `a`.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

// Fills both groups by control name. The other methods test these pointers for null before use,
// and code added here should do the same.
void SetOutPassword::OnSkinLoaded() {
    ui::CPaintManagerUI& pm = GetPaintManager();
    user_ = {pm.FindControl<ui::COptionUI>(QStringLiteral("IsEncryptUser")),
             pm.FindControl<ui::CEditUI>(QStringLiteral("EditUserPassWord")),
             pm.FindControl<ui::CEditUI>(QStringLiteral("EditUserPassAgain")),
             pm.FindControl(QStringLiteral("SureUser"))};
    owner_ = {pm.FindControl<ui::COptionUI>(QStringLiteral("IsEncryptOwner")),
              pm.FindControl<ui::CEditUI>(QStringLiteral("EditOwnerPassWord")),
              pm.FindControl<ui::CEditUI>(QStringLiteral("EditOwnerPassAgain")),
              pm.FindControl(QStringLiteral("SureOwner"))};
    fastWebView_ = pm.FindControl<ui::COptionUI>(QStringLiteral("OpLineOut"));
    for (ui::CEditUI* edit : {user_.entry, user_.again, owner_.entry, owner_.again}) {
        if (edit != nullptr) {
            edit->SetBkColor(kEditOffColor);
            edit->SetEnabled(false);
            edit->SetMaxChar(kMaxPasswordChars);
        }
    }
}

void SetOutPassword::LoadSettings() {
    const ConversionSettings& settings = Owner().Settings();
    if (settings.linearize && fastWebView_ != nullptr) {
        fastWebView_->Selected(true);
    }
    // With the flag cleared, the group stays as OnSkinLoaded left it and no stored text is shown.
    const auto restore = [](const PasswordGroup& group, bool flag, const QString& password,
                            const QString& confirmation) {
        if (!flag || group.check == nullptr) {
            return;
        }
        group.check->Selected(true); // "selectchanged" turns the edits on
        if (group.sure != nullptr) {
            group.sure->SetEnabled(true);
        }
        // SwitchEdit empties an edit when switching it off, not on, so this text stays whether the
        // tick's notification is handled before or after it.
        if (group.entry != nullptr) {
            group.entry->SetText(password);
        }
        if (group.again != nullptr) {
            group.again->SetText(confirmation);
        }
    };
    restore(owner_, settings.encryptOwner, settings.ownerPassword, settings.ownerPasswordConfirm);
    restore(user_, settings.encryptUser, settings.userPassword, settings.userPasswordConfirm);
}

void SetOutPassword::OnNotification(ui::Notification& msg) {
    if (msg.type == u"click") {
        if (ui::IsFrom(msg, "btnclose") || ui::IsFrom(msg, "BtnCancel")) {
            CloseDialog();
        } else if (ui::IsFrom(msg, "BtnSave")) {
            Save();
        }
    } else if (msg.type == u"selectchanged") {
        if (ui::IsFrom(msg, "IsEncryptUser")) {
            FollowCheckBox(user_);
        } else if (ui::IsFrom(msg, "IsEncryptOwner")) {
            FollowCheckBox(owner_);
        }
    }
}

// Switching off also empties the edit, so unticking a box forgets what was typed and a later tick
// starts blank.
void SetOutPassword::SwitchEdit(ui::CEditUI* edit, bool on) {
    if (edit == nullptr) {
        return;
    }
    if (!on) {
        edit->SetText(QString());
    }
    edit->SetBkColor(on ? kEditOnColor : kEditOffColor);
    edit->SetMouseEnabled(on);
    edit->SetEnabled(on);
}

void SetOutPassword::SwitchEdits(const PasswordGroup& group, bool on) {
    if (group.sure != nullptr) {
        group.sure->SetEnabled(on);
    }
    SwitchEdit(group.entry, on);
    SwitchEdit(group.again, on);
}

// A group without a check box counts as unticked, the same reading StorePassword takes.
void SetOutPassword::FollowCheckBox(const PasswordGroup& group) {
    SwitchEdits(group, group.check != nullptr && group.check->IsSelected());
}

bool SetOutPassword::StorePassword(const PasswordGroup& group, bool& flag, QString& password,
                                   QString& confirmation, unsigned emptyMessage,
                                   unsigned differMessage) {
    // An unticked group is a valid choice: its stored texts are wiped and the result is true, so
    // Save goes on.
    if (group.check == nullptr || !group.check->IsSelected()) {
        flag = false;
        password.clear();
        confirmation.clear();
        SwitchEdits(group, false);
        return true;
    }
    const QString entered = group.entry != nullptr ? group.entry->GetText() : QString();
    const QString again = group.again != nullptr ? group.again->GetText() : QString();
    // Emptiness is tested on the repeated entry alone: "abc" then nothing gives the empty message,
    // nothing then "abc" gives the differ message. Either way this group's settings stay as they
    // were.
    if (again.isEmpty()) {
        ShowMessage(emptyMessage);
        return false;
    }
    // Compared exactly, so "Abc" and "abc" differ. Both edits are emptied, since either one may
    // hold the typing slip.
    if (entered != again) {
        ShowMessage(differMessage);
        if (group.entry != nullptr) {
            group.entry->SetText(QString());
            group.entry->SetFocus();
        }
        if (group.again != nullptr) {
            group.again->SetText(QString());
        }
        return false;
    }
    flag = true;
    password = entered;
    confirmation = again;
    return true;
}

void SetOutPassword::Save() {
    ConversionSettings& settings = Owner().Settings();
    // The || stops at the first group that fails, so the user sees one message at a time and the
    // owner group is not checked after a user failure.
    if (!StorePassword(user_, settings.encryptUser, settings.userPassword,
                       settings.userPasswordConfirm, kMsgUserEmpty, kMsgUserDiffer) ||
        !StorePassword(owner_, settings.encryptOwner, settings.ownerPassword,
                       settings.ownerPasswordConfirm, kMsgOwnerEmpty, kMsgOwnerDiffer)) {
        return;
    }
    // Each confirmation equals its password here, because StorePassword accepts matching texts
    // only. "Secret" and "sECRET" count as the same.
    if (settings.encryptOwner && settings.encryptUser &&
        EqualIgnoringAsciiCase(settings.ownerPasswordConfirm, settings.userPasswordConfirm)) {
        ShowMessage(kMsgSamePasswords);
        settings.encryptOwner = false;
        settings.encryptUser = false;
        settings.ownerPasswordConfirm.clear();
        settings.userPasswordConfirm.clear();
        return;
    }
    // Reached once both groups are accepted; a refused Save returns earlier, leaving the dialog
    // open and this setting unchanged.
    settings.linearize = fastWebView_ != nullptr && fastWebView_->IsSelected();
    ShowMessage(kMsgSaved);
    CloseDialog();
}

} // namespace nimbra::dialogs
