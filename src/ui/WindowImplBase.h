#pragma once

#include "Notification.h"
#include "PaintManagerUI.h"
#include "WindowWnd.h"

#include <QPointer>
#include <QRegion>

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QWheelEvent;

namespace nimbra::ui {

// The base of skinned dialogs: a frameless window drawn entirely from the skin file that the
// derived class names, with one overridable handler per kind of event.
//
// Every handler gets a `handled` flag that is true when it is called; a handler that leaves the
// event to the default processing sets it to false. On creation the skin is built: the resource
// path becomes `SkinFolder()`, the archive compiled into the program is selected when none is
// (and when there is none of those either the window stays empty), `SkinFile()` is built with
// this window as custom-control callback, the window becomes a notifier and key filter of its
// paint manager and `OnSkinLoaded` runs.
//
// Enter and Escape pressed anywhere in the window reach `HandleDialogKey` before the focused
// control; the key still goes on to the control. The base answers Escape by closing the window.
// The system close command (the window manager's close) is ignored by the base; dialogs
// override `HandleSysCommand` to let it close them.
class WindowImplBase : public CWindowWnd,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    CPaintManagerUI& GetPaintManager() { return paintManager_; }

    virtual QString SkinFolder() const;
    virtual QString SkinFile() const = 0;
    virtual void OnSkinLoaded() {}
    // Fills the controls from the owner's data before the dialog is shown.
    virtual void LoadSettings() {}
    // The answer to Enter (Qt::Key_Return or Qt::Key_Enter) and Escape.
    virtual long HandleDialogKey(int key);

    void SetOwner(CWindowWnd* owner);
    CWindowWnd* GetOwner() const;
    // Closes the dialog with code 1 and gives the owner its input back.
    void CloseDialog();
    // Gives the keyboard focus to the first field of the dialog in Tab order, or to its first
    // push button when it has no field; the buttons of the caption (its close button) never
    // take it first. Fields are every control that takes the focus and is not a push button.
    void FocusFirstField();

    long FilterMessage(QKeyEvent& key, bool& handled) override;
    CControlUI* CreateCustomControl(const QString& className) override;

protected:
    virtual long HandleCreate(bool& handled);
    virtual long HandleClose(QCloseEvent& event, bool& handled);
    virtual long HandleDestroy(bool& handled);
    virtual long HandleSize(QResizeEvent& event, bool& handled);
    virtual HitCode HandleNcHitTest(const QPoint& clientPoint, bool& handled);
    virtual long HandleSysCommand(SysCommand command, bool& handled);
    virtual long HandleKeyDown(QKeyEvent& event, bool& handled);
    virtual long HandleSetFocus(bool& handled);
    virtual long HandleKillFocus(bool& handled);
    virtual long HandleLButtonDown(QMouseEvent& event, bool& handled);
    virtual long HandleLButtonUp(QMouseEvent& event, bool& handled);
    virtual long HandleMouseMove(QMouseEvent& event, bool& handled);
    virtual long HandleMouseWheel(QWheelEvent& event, bool& handled);
    virtual long HandleOtherMessage(unsigned message, quintptr wParam, qintptr lParam,
                                    bool& handled);

    void OnCreate() override;
    bool HandleEvent(QEvent* event) override;
    qintptr HandleMessage(unsigned message, quintptr wParam, qintptr lParam) override;
    HitCode OnNcHitTest(const QPoint& clientPoint) override;
    bool OnSysCommand(SysCommand command) override;
    // Gives the owner its input back, leaves the paint manager and deletes the control tree.
    void OnWindowDestroyed() override;

private:
    void ReleaseOwner();
    // The root when it declares a border: drawn as the window's frame.
    const CControlUI* FramedRoot() const;
    void KeepRootOffTheEdge(const QRegion& outline);
    void PaintFrame();

    CPaintManagerUI paintManager_;
    QRegion frame_; // the window's outermost pixels, where the frame is drawn
    QPointer<QWidget> ownerWidget_;
};

// Opens `dialog` as a modal dialog of `owner`: the owner stops taking input, the dialog is
// created with `title` as its window's object name, centred on the owner, given its owner,
// filled (`LoadSettings`) and shown with the focus on its first field (`FocusFirstField`). The
// window title is the text of the skin's control "title" when it has one (the caption the user
// reads), otherwise `title`. The dialog owns itself from here on; closing it in any way gives the
// owner its input back.
void OpenModalDialog(CWindowWnd& owner, WindowImplBase* dialog, const QString& title);

} // namespace nimbra::ui
