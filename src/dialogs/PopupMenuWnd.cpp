/*
 * Runs a skinned popup menu from opening to its own deletion. OpenAt records the owner and the
 * anchor and creates the window; OnCreate builds the skin and registers the menu with its paint
 * manager for notifications and keys. Keys pass through FilterMessage to HandleMenuKey, which
 * moves the list's selection as the highlight or chooses, while the list's own notifications come
 * in through OnNotification. A choice by either route ends in Choose, which closes the menu and
 * notifies the owner.
 */
#include "PopupMenuWnd.h"

#include "ControlUI.h"
#include "DialogBuilder.h"
#include "FrameGeometry.h"
#include "ListUI.h"
#include "MenuKeys.h"
#include "MenuPosition.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>

namespace nimbra::dialogs {
namespace {

constexpr QSize kMenuCorner(3, 3);

// The wheel does nothing in a menu, wherever in it the wheel turns.
class WheelBlocker : public QObject {
public:
    explicit WheelBlocker(QWidget* window) : window_(window) {}
    // Installed on the application, because a wheel event goes to the child under the pointer and
    // a filter on the window alone would miss it. Wheel events of other windows pass.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        return event->type() == QEvent::Wheel && widget != nullptr && window_ != nullptr &&
               widget->window() == window_;
    }

private:
    QPointer<QWidget> window_;
};

// The first list of the tree under `control`: the menu's items.
ui::CListUI* FirstList(ui::CControlUI* control) {
    // The search is depth first, and a list is returned before its own children are looked at. A
    // null control fails both casts and gives null, so ItemList works without a skin.
    if (auto* list = dynamic_cast<ui::CListUI*>(control)) {
        return list;
    }
    if (auto* container = dynamic_cast<ui::IContainerUI*>(control)) {
        for (int i = 0; i < container->GetCount(); ++i) {
            if (ui::CListUI* list = FirstList(container->GetItemAt(i))) {
                return list;
            }
        }
    }
    return nullptr;
}

// Hidden items get a row too, so that a row's index stays the list's index and can go straight to
// SelectItem.
std::vector<MenuRow> RowsOf(const ui::CListUI& list) {
    std::vector<MenuRow> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        const ui::CControlUI* item = list.GetItemAt(i);
        rows.push_back({.text = item->GetText(), .visible = item->IsVisible()});
    }
    return rows;
}

} // namespace

PopupMenuWnd::PopupMenuWnd(QString className, QString skinFile, QStringList itemNames)
    : className_(std::move(className)), skinFile_(std::move(skinFile)),
      itemNames_(std::move(itemNames)) {}

void PopupMenuWnd::OpenAt(ui::CControlUI* owner, const QPoint& anchor) {
    if (owner == nullptr || owner->GetManager() == nullptr) {
        // The menu must come from new, and callers must not touch it after OpenAt, since it may be
        // gone already.
        delete this;
        return;
    }
    // Set before Create, since OnCreate places the window by anchor_.
    ownerControl_ = owner;
    ownerWindow_ = owner->GetManager()->GetPaintWindow();
    anchor_ = anchor;
    Create(CWindowWnd::FromWidget(ownerWindow_), QString(), ui::WindowKind::Popup);
    ShowWindow(true);
    GetHWND()->activateWindow();
    if (ui::CListUI* list = ItemList()) {
        list->GetWidget()->setFocus(Qt::PopupFocusReason);
    } else {
        GetHWND()->setFocus(Qt::PopupFocusReason);
    }
    QAccessibleEvent opened(GetHWND(), QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&opened);
}

ui::CListUI* PopupMenuWnd::ItemList() const {
    return FirstList(paintManager_.GetRoot());
}

void PopupMenuWnd::OnCreate() {
    paintManager_.Init(GetHWND());
    ui::CDialogBuilder builder;
    if (ui::CControlUI* root = builder.Create(skinFile_, nullptr, &paintManager_)) {
        paintManager_.AttachDialog(root);
    }
    paintManager_.AddNotifier(this);
    paintManager_.AddPreMessageFilter(this);
    paintManager_.SetRoundCorner(kMenuCorner);
    if (ui::CListUI* list = ItemList()) {
        list->SetActsAsMenu(true);
    }
    auto* blocker = new WheelBlocker(GetHWND());
    blocker->setParent(GetHWND());
    qApp->installEventFilter(blocker);
    // Uses the window's size as it is now; a later resize updates the mask but does not move the
    // menu.
    AdjustPosition();
}

void PopupMenuWnd::AdjustPosition() {
    QWidget* window = GetHWND();
    QScreen* screen = QGuiApplication::screenAt(anchor_);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect workArea = screen != nullptr ? screen->availableGeometry() : QRect();
    window->move(AdjustMenuPosition(anchor_, window->size(), workArea));
}

bool PopupMenuWnd::HandleEvent(QEvent* event) {
    // Announced on hiding rather than beside the calls to Close, so it does not depend on what
    // closed the menu.
    if (event->type() == QEvent::Hide) {
        QAccessibleEvent closed(GetHWND(), QAccessible::PopupMenuEnd);
        QAccessible::updateAccessibility(&closed);
    }
    if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        if (const auto outline =
                ui::RoundedOutline(size, paintManager_.GetRoundCorner(), IsMinimized())) {
            GetHWND()->setMask(*outline);
        }
    }
    return false;
}

long PopupMenuWnd::FilterMessage(QKeyEvent& key, bool& handled) {
    // Every key is the menu's: none reaches the controls under it.
    handled = true;
    HandleMenuKey(key);
    return 0;
}

void PopupMenuWnd::HandleMenuKey(const QKeyEvent& key) {
    ui::CListUI* list = ItemList();
    // Escape works even when the skin has no list; other keys need one.
    if (key.key() == Qt::Key_Escape || list == nullptr) {
        if (key.key() == Qt::Key_Escape) {
            Close(1);
        }
        return;
    }
    const std::vector<MenuRow> rows = RowsOf(*list);
    const int current = list->GetCurSel();
    switch (key.key()) {
    case Qt::Key_Up:
        MoveHighlight(MoveMenuHighlight(rows, current, MenuMove::Previous));
        break;
    case Qt::Key_Down:
        MoveHighlight(MoveMenuHighlight(rows, current, MenuMove::Next));
        break;
    case Qt::Key_Home:
        MoveHighlight(MoveMenuHighlight(rows, current, MenuMove::First));
        break;
    case Qt::Key_End:
        MoveHighlight(MoveMenuHighlight(rows, current, MenuMove::Last));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (const ui::CControlUI* item = list->GetItemAt(current)) {
            Choose(item->GetName());
        }
        break;
    default:
        // Keys without text, such as function keys, and punctuation leave the highlight alone.
        if (const QString text = key.text(); text.size() == 1 && text.at(0).isLetterOrNumber()) {
            MoveHighlight(MenuRowStartingWith(rows, current, text.at(0)));
        }
        break;
    }
}

// A negative row means there is nowhere to go. A selection is reported as "itemselect", which
// OnNotification would answer by closing the menu; movingHighlight_ holds that off and is restored
// when the method returns.
void PopupMenuWnd::MoveHighlight(int row) {
    ui::CListUI* list = ItemList();
    if (list == nullptr || row < 0) {
        return;
    }
    // The highlight is the list's selection; moving it is no choice.
    QScopedValueRollback moving(movingHighlight_, true);
    list->SelectItem(row, true);
}

// A selection made outside MoveHighlight closes the menu without a choice; "itemclick" is what
// sends one.
void PopupMenuWnd::OnNotification(ui::Notification& msg) {
    if (msg.type == u"itemselect") {
        if (!movingHighlight_) {
            Close(1);
        }
        return;
    }
    if (msg.type == u"itemclick" && msg.sender != nullptr) {
        Choose(msg.sender->GetName());
    }
}

void PopupMenuWnd::Choose(const QString& item) {
    // Members are still read after this, so Close must not delete the menu before Choose returns.
    Close(1);
    // Case is ignored, so "MENU_UP" passes for "menu_Up"; a name not in the list closes the menu
    // and sends nothing.
    const bool known = std::any_of(itemNames_.begin(), itemNames_.end(), [&](const QString& name) {
        return name.compare(item, Qt::CaseInsensitive) == 0;
    });
    // The owner control may have gone with a rebuilt skin; its window is checked too.
    if (known && ownerControl_ != nullptr && ownerWindow_ != nullptr &&
        ownerControl_->GetManager() != nullptr) {
        ownerControl_->GetManager()->SendNotify(ownerControl_, item, 0, 0, true);
    }
}

void PopupMenuWnd::OnWindowDestroyed() {
    // The menu unregisters while its manager still exists; deleting comes last, as nothing may use
    // the object afterwards.
    paintManager_.RemoveNotifier(this);
    paintManager_.RemovePreMessageFilter(this);
    paintManager_.ReapObjects(paintManager_.GetRoot());
    delete this;
}

// An item added to the skin needs its name here as well, or choosing it just closes the menu.
CListMenuWnd::CListMenuWnd()
    : PopupMenuWnd(QStringLiteral("ListMenuWnd"), QStringLiteral("list_menu.xml"),
                   {QStringLiteral("menu_Up"), QStringLiteral("menu_Down"),
                    QStringLiteral("menu_Decrypt"), QStringLiteral("menu_AssignPage"),
                    QStringLiteral("menu_DeleteThis"), QStringLiteral("menu_DeleteAll"),
                    QStringLiteral("menu_DocInfo")}) {}

CSysMenuWnd::CSysMenuWnd()
    : PopupMenuWnd(QStringLiteral("SysMenuWnd"), QStringLiteral("sys_menu.xml"),
                   {QStringLiteral("menu_About"), QStringLiteral("menu_Help"),
                    QStringLiteral("menu_Lang")}) {}

} // namespace nimbra::dialogs
