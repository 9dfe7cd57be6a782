#include "PopupMenuWnd.h"

#include "ControlUI.h"
#include "DialogBuilder.h"
#include "FrameGeometry.h"
#include "MenuPosition.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>

namespace nimbra::dialogs {
namespace {

constexpr QSize kMenuCorner(3, 3);

// The wheel does nothing in a menu, wherever in it the wheel turns.
class WheelBlocker : public QObject {
public:
    explicit WheelBlocker(QWidget* window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        return event->type() == QEvent::Wheel && widget != nullptr && window_ != nullptr &&
               widget->window() == window_;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

PopupMenuWnd::PopupMenuWnd(QString className, QString skinFile, QStringList itemNames)
    : className_(std::move(className)), skinFile_(std::move(skinFile)),
      itemNames_(std::move(itemNames)) {}

void PopupMenuWnd::OpenAt(ui::CControlUI* owner, const QPoint& anchor) {
    if (owner == nullptr || owner->GetManager() == nullptr) {
        delete this;
        return;
    }
    ownerControl_ = owner;
    ownerWindow_ = owner->GetManager()->GetPaintWindow();
    anchor_ = anchor;
    Create(CWindowWnd::FromWidget(ownerWindow_), QString(), ui::WindowKind::Popup);
    ShowWindow(true);
    GetHWND()->activateWindow();
    GetHWND()->setFocus(Qt::PopupFocusReason);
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
    auto* blocker = new WheelBlocker(GetHWND());
    blocker->setParent(GetHWND());
    qApp->installEventFilter(blocker);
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
    // Escape closes the menu; no other key does anything in it.
    handled = true;
    if (key.key() == Qt::Key_Escape) {
        Close(1);
    }
    return 0;
}

void PopupMenuWnd::OnNotification(ui::Notification& msg) {
    if (msg.type == u"itemselect") {
        Close(1);
        return;
    }
    if (msg.type != u"itemclick" || msg.sender == nullptr) {
        return;
    }
    const QString item = msg.sender->GetName();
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
    paintManager_.RemoveNotifier(this);
    paintManager_.RemovePreMessageFilter(this);
    paintManager_.ReapObjects(paintManager_.GetRoot());
    delete this;
}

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
