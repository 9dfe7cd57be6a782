#pragma once

#include "FrameGeometry.h"

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace nimbra::ui {

// The kind of top-level window to create; every kind is frameless.
enum class WindowKind {
    Frame,  // a main window
    Dialog, // a window kept above its parent
    Popup,  // a popup menu: closes when the user clicks elsewhere
    Tool,   // a small window without task-bar entry
};

enum class SysCommand { Close, Minimize, Maximize, Restore };

class WindowWidget;

// A frameless top-level window whose behaviour a derived class gives by overriding its event
// handlers. The window (its QWidget) is deleted when it closes; `OnWindowDestroyed` runs at that
// moment, and a derived class that owns itself deletes itself there.
//
// Input is routed as on a skinned Windows window: a left press first gets the hit test
// (`OnNcHitTest`); on the caption it moves the window, on a sizing border it resizes it. A
// disabled window (`EnableWindow(false)`) takes no input at all (mouse, keyboard, drops) and no
// close request from outside the program, but keeps its look.
class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    // The window object of a window widget; null for other widgets.
    static CWindowWnd* FromWidget(const QWidget* widget);

    // The window's widget ("window handle"); null before Create and after destruction.
    QWidget* GetHWND() const { return widget_; }
    // A name for the kind of window (the widget's object name).
    virtual QString GetWindowClassName() const = 0;

    // Creates the window (hidden) as a child window of `parent` when given, runs `OnCreate`
    // and returns the widget. An empty `geometry` leaves the size to the skin.
    QWidget* Create(CWindowWnd* parent, const QString& title, WindowKind kind = WindowKind::Frame,
                    const QRect& geometry = {});
    // Closes the window with `code` once control returns to the event loop (like a posted
    // WM_CLOSE).
    void Close(int code = 0);
    int GetCloseCode() const { return closeCode_; }
    void ShowWindow(bool show = true);
    // Centres the window on its parent window, or on the screen without one, keeping it inside
    // the available area of its screen (the top-left corner, with the caption, first). A window
    // without a parent that is larger than that area is first made as small as the area allows
    // (never below its minimum size), so that a small or scaled screen shows all of it.
    void CenterWindow();
    void SetIcon(const QIcon& icon);
    // Whether the window takes input; see the class comment.
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const { return inputEnabled_; }
    // Whether files and folders dropped anywhere on the window (on an edit too, which then does
    // not take them as text) go to `OnDropFiles`.
    void DragAcceptFiles(bool accept);
    bool IsMinimized() const;
    bool IsMaximized() const;
    QPoint ClientToScreen(const QPoint& point) const;

    // Runs a system command: `OnSysCommand` first, then the default action unless it took it.
    void SendSysCommand(SysCommand command);
    // Hands a private message to `HandleMessage` on the UI thread: at once (waiting for the
    // result when called from another thread), or queued.
    qintptr SendMessage(unsigned message, quintptr wParam = 0, qintptr lParam = 0);
    void PostMessage(unsigned message, quintptr wParam = 0, qintptr lParam = 0);

protected:
    // The window has just been created (WM_CREATE).
    virtual void OnCreate() {}
    // A Qt event of the window widget itself; true consumes it.
    virtual bool HandleEvent(QEvent*) { return false; }
    // A private message; the base ignores it.
    virtual qintptr HandleMessage(unsigned message, quintptr wParam, qintptr lParam);
    // Where a client point of the window lies; the base answers Client everywhere.
    virtual HitCode OnNcHitTest(const QPoint&) { return HitCode::Client; }
    // Returns true when it took the command (no default action follows).
    virtual bool OnSysCommand(SysCommand) { return false; }
    // Local files and folders dropped on the window, in the order of the drop; returns whether
    // it took them.
    virtual bool OnDropFiles(const QStringList&) { return false; }
    // After the last event of the window: the widget is going away.
    virtual void OnWindowDestroyed() {}

private:
    friend class WindowWidget;
    friend class WindowInputGate;
    void WidgetDestroyed();
    bool CloseRequested(QCloseEvent* event);

    QPointer<QWidget> widget_;
    std::unique_ptr<QObject> gate_;
    bool inputEnabled_ = true;
    bool acceptFiles_ = false;
    bool closingByProgram_ = false;
    int closeCode_ = 0;
};

} // namespace nimbra::ui
