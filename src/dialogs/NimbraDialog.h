#pragma once

#include "ControlUI.h"
#include "DialogOwner.h"
#include "WindowImplBase.h"

namespace nimbra::dialogs {

// What the program's dialogs share: each belongs to itself (it deletes itself when its window
// goes), the window manager's close command closes it, Escape and Enter never close it, and its
// message boxes are owned by it.
class NimbraDialog : public ui::WindowImplBase {
public:
    explicit NimbraDialog(DialogOwner& owner) : owner_(owner) {}

    long HandleDialogKey(int key) override;

    // Opens a new dialog as a modal dialog of `owner`'s window, with `objectName` as the name
    // tests find it by; the title a window manager shows is the dialog's caption ("title").
    static void Open(DialogOwner& owner, NimbraDialog* dialog, const QString& objectName);

protected:
    DialogOwner& Owner() { return owner_; }
    // Message `id` with the notice caption, owned by this dialog (or by the main window).
    void ShowMessage(unsigned id);
    void ShowOwnerMessage(unsigned id);
    long HandleSysCommand(ui::SysCommand command, bool& handled) override;
    void OnWindowDestroyed() override;

private:
    DialogOwner& owner_;
};

} // namespace nimbra::dialogs
