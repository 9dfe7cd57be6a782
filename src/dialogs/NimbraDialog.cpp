/*
 * Supplies the common dialog behaviour: opening modally over the owner's window, showing localized
 * notices, and ending the object together with its window.
 */
#include "NimbraDialog.h"

#include "MessageBox.h"
#include "MessageIds.h"
#include "ShowLocalizedMessage.h"

namespace nimbra::dialogs {
namespace {} // namespace

long NimbraDialog::HandleDialogKey(int key) {
    return key == Qt::Key_Escape ? 1 : 0;
}

long NimbraDialog::HandleSysCommand(ui::SysCommand, bool& handled) {
    handled = false;
    return 0;
}

void NimbraDialog::OnWindowDestroyed() {
    WindowImplBase::OnWindowDestroyed();
    // Must stay last, after the base class has finished, since no member may be touched
    // afterwards. It also requires dialogs to be created with new.
    delete this;
}

void NimbraDialog::ShowMessage(unsigned id) {
    ShowLocalizedMessage(GetHWND(), id, kMsgNoticeCaption, ui::kMbOk);
}

void NimbraDialog::ShowOwnerMessage(unsigned id) {
    ShowLocalizedMessage(owner_.OwnerWindow().GetHWND(), id, kMsgNoticeCaption, ui::kMbOk);
}

void NimbraDialog::Open(DialogOwner& owner, NimbraDialog* dialog, const QString& objectName) {
    ui::OpenModalDialog(owner.OwnerWindow(), dialog, objectName);
}

} // namespace nimbra::dialogs
