#pragma once

#include <QPoint>
#include <QString>
#include <QtGlobal>

class QKeyEvent;

namespace nimbra::ui {

class CControlUI;

// What a control reports to the notifiers of its window.
//
// Types raised by the library: "windowinit" (the tree is attached; queued), "click" (button),
// "selectchanged" (option toggled), "itemselect" (list or combo selection changed; wParam the
// new index, lParam the old one), "itemclick" (a list element pressed; sent before its
// "itemselect"), "headerclick" (the sender is the header item), "itemactivate" (double click or
// Enter on a list row; the sender is the row), "menu" (right click on a control whose "menu"
// attribute is set), "textchanged" (every change of an edit's text by the user),
// "valuechanged" (a slider moved by the user), "setfocus" and "killfocus".
struct Notification {
    QString type;
    CControlUI* sender = nullptr;
    qint64 timestamp = 0; // milliseconds since the epoch
    QPoint mousePoint;    // last mouse position, client coordinates of the sender's window
    quintptr wParam = 0;
    qintptr lParam = 0;
};

// Whether `msg` comes from a control named `name` (compared without regard to case).
bool IsFrom(const Notification& msg, const char* name);

// Receives the notifications of a paint manager.
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void OnNotification(Notification& msg) = 0;
};

// Sees every key press meant for a window or one of its controls before the focused control
// gets it. Setting `handled` consumes the key; otherwise it goes on to the focused control.
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual long FilterMessage(QKeyEvent& key, bool& handled) = 0;
};

// Makes controls of class names the library does not know. Returning null leaves the element
// out of the tree (with its children).
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateCustomControl(const QString& className) = 0;
};

// Gives the text of each cell of a list whose rows hold no text of their own. Asked on the UI
// thread whenever a cell is painted; `row` is the row control, `index` its position.
class IListCallbackUI {
public:
    virtual ~IListCallbackUI() = default;
    virtual QString GetCellText(CControlUI* row, int index, int column) = 0;
};

} // namespace nimbra::ui
