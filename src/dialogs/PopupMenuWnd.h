#pragma once

#include "Notification.h"
#include "PaintManagerUI.h"
#include "WindowWnd.h"

#include <QPointer>
#include <QStringList>

namespace nimbra::ui {
class CListUI;
}

namespace nimbra::dialogs {

// A skinned popup menu: a list whose elements are the menu's items. It closes when an item is
// chosen, on Escape and when it loses the focus (a click elsewhere); the wheel does nothing. A
// chosen item goes back to the control that opened the menu as a notification whose type is the
// item's name, queued, so that it arrives after the menu has closed.
//
// The menu takes the keyboard focus when it opens. Up and Down move the highlight (wrapping
// around), Home and End take it to the first and last item, a letter to the next item whose text
// starts with it; Enter and Space choose the highlighted item; Escape closes the menu, and the
// focus goes back to where it was. Screen readers meet it as a menu of menu items (see
// ui::MarkAsMenu); its opening and closing are announced.
//
// A menu belongs to itself: it deletes itself when its window goes.
class PopupMenuWnd : public ui::CWindowWnd, public ui::INotifyUI, public ui::IMessageFilterUI {
public:
    PopupMenuWnd(QString className, QString skinFile, QStringList itemNames);

    QString GetWindowClassName() const override { return className_; }
    // Opens the menu at `anchor` (screen coordinates) for `owner`. Without an owner (or one
    // outside any window) nothing opens and the menu deletes itself at once.
    void OpenAt(ui::CControlUI* owner, const QPoint& anchor);

    void OnNotification(ui::Notification& msg) override;
    long FilterMessage(QKeyEvent& key, bool& handled) override;
    ui::CPaintManagerUI& GetPaintManager() { return paintManager_; }

protected:
    void OnCreate() override;
    bool HandleEvent(QEvent* event) override;
    void OnWindowDestroyed() override;

private:
    void AdjustPosition();
    ui::CListUI* ItemList() const;
    void MoveHighlight(int row);
    void HandleMenuKey(const QKeyEvent& key);
    // Closes the menu and sends the choice of `item` when it is one of the menu's items.
    void Choose(const QString& item);

    QString className_;
    QString skinFile_;
    QStringList itemNames_;
    ui::CPaintManagerUI paintManager_;
    QPointer<QWidget> ownerWindow_;
    ui::CControlUI* ownerControl_ = nullptr;
    QPoint anchor_;
    bool movingHighlight_ = false;
};

// The image list's context menu ("list_menu.xml").
class CListMenuWnd : public PopupMenuWnd {
public:
    CListMenuWnd();
};

// The main menu behind the menu button ("sys_menu.xml").
class CSysMenuWnd : public PopupMenuWnd {
public:
    CSysMenuWnd();
};

} // namespace nimbra::dialogs
