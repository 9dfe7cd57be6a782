/*
 * Runs one window's control tree and carries events between it and the program. Init binds the
 * window and installs a filter on the application object, and AttachDialog refuses a tree until
 * that window is set. Mouse events update mousePos_, which SendNotify puts on notifications, while
 * key presses go through the filters until one handles them. Notifications pass through
 * SendNotifyAt, which either calls Deliver at once or queues them for DeliverQueued on a later
 * turn of the event loop.
 */
#include "PaintManagerUI.h"

#include "ControlUI.h"
#include "SkinLayout.h"
#include "SkinResources.h"
#include "UiThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace nimbra::ui {

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
    // The manager may outlive the application object, and then there is no filter list to leave.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    ReapObjects(root_);
}

// ---- process-wide ----

QString CPaintManagerUI::GetInstancePath() {
    QString path = QCoreApplication::applicationDirPath();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}

void CPaintManagerUI::SetResourcePath(const QString& folder) {
    // The qualified name reaches the free function; without it the call would find this member
    // again and recurse.
    nimbra::ui::SetResourcePath(folder);
}

QString CPaintManagerUI::GetResourcePath() {
    return nimbra::ui::GetResourcePath();
}

void CPaintManagerUI::SetResourceZip(const QString& name, bool cached) {
    nimbra::ui::SetResourceZip(name, cached);
}

void CPaintManagerUI::SetResourceZip(const void* data, qsizetype size) {
    nimbra::ui::SetResourceZip(QByteArray(static_cast<const char*>(data), size));
}

void CPaintManagerUI::SetResourceZip(const QByteArray& bytes) {
    nimbra::ui::SetResourceZip(bytes);
}

QString CPaintManagerUI::GetResourceZip() {
    return nimbra::ui::GetResourceZip();
}

QString CPaintManagerUI::GetResourceDll() {
    return QStringLiteral(":/nimbra");
}

int CPaintManagerUI::MessageLoop() {
    return QApplication::exec();
}

void CPaintManagerUI::PostQuitMessage(int exitCode) {
    // QCoreApplication::exit has no effect before the loop runs, so the call waits for a timer
    // that fires inside it. A quit asked for before MessageLoop therefore still counts.
    QTimer::singleShot(0, qApp, [exitCode] { QCoreApplication::exit(exitCode); });
}

// ---- per window ----

void CPaintManagerUI::Init(QWidget* window) {
    if (window_ == window) {
        return;
    }
    window_ = window;
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (window_ == nullptr || root == nullptr || root->GetWidget() == nullptr) {
        return false;
    }
    // Attaching the current root again must not delete it, so only a different tree is reaped.
    if (root_ != nullptr && root_ != root) {
        ReapObjects(root_);
    }
    root_ = root;
    auto* layout = dynamic_cast<SkinLayout*>(window_->layout());
    // A Qt widget holds one layout at a time, so a layout of another kind has to go before the
    // SkinLayout can take its place. An existing SkinLayout is reused.
    if (layout == nullptr) {
        delete window_->layout();
        layout = new SkinLayout(SkinLayout::Direction::Stack, window_);
    }
    if (hasDefaultFont_) {
        window_->setFont(defaultFont_);
    }
    layout->insertWidget(-1, root->GetWidget());
    root->GetWidget()->show();
    root->SetManager(this, nullptr);
    // The minimum comes first because resize is held to it: with a minimum of 400x300, an initial
    // size of 300x200 opens at 400x300. A size with a zero or negative side counts as not set.
    if (minInfo_.isValid() && !minInfo_.isEmpty()) {
        window_->setMinimumSize(minInfo_);
    }
    if (initSize_.isValid() && !initSize_.isEmpty()) {
        window_->resize(initSize_);
    }
    // Queued rather than sent, so a notifier added after this call but before the event loop runs
    // still hears it.
    SendNotify(root_, QStringLiteral("windowinit"), 0, 0, true);
    return true;
}

void CPaintManagerUI::ReapObjects(CControlUI* root) {
    if (root == nullptr || root != root_) {
        return;
    }
    // Cleared before the delete, so that lookups made while the controls are being destroyed find
    // no tree instead of a half-deleted one.
    root_ = nullptr;
    delete root;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    std::erase(notifiers_, notifier);
}

void CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
    if (std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) {
        filters_.push_back(filter);
    }
}

void CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    std::erase(filters_, filter);
}

CControlUI* CPaintManagerUI::FindControl(const QString& name) const {
    return root_ != nullptr && !name.isEmpty() ? root_->FindControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(const QPoint& point) const {
    return root_ != nullptr ? root_->FindControlAt(point) : nullptr;
}

CControlUI* CPaintManagerUI::GetFocus() const {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !IsInWindow(focus)) {
        return nullptr;
    }
    return CControlUI::FromWidget(focus);
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const QString& type, quintptr wParam,
                                 qintptr lParam, bool async) {
    Notification msg;
    msg.type = type;
    msg.sender = sender;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, async);
}

void CPaintManagerUI::SendNotify(Notification& msg, bool async) {
    SendNotifyAt(msg, mousePos_, async);
}

void CPaintManagerUI::SendNotifyAt(Notification& msg, const QPoint& clientPoint, bool async) {
    RequireUiThread("CPaintManagerUI::SendNotify");
    // Time and position are taken on sending and overwrite what the caller filled in, so a queued
    // notification shows when it was raised, not when it was delivered.
    msg.timestamp = QDateTime::currentMSecsSinceEpoch();
    msg.mousePoint = clientPoint;
    if (async) {
        // The queue holds a copy, so changes a notifier makes reach the caller only when the
        // notification is sent at once. The flag keeps a burst of notifications down to one timer.
        queued_.push_back(msg);
        if (!deliveryScheduled_) {
            deliveryScheduled_ = true;
            QTimer::singleShot(0, this, [this] { DeliverQueued(); });
        }
        return;
    }
    Deliver(msg);
}

void CPaintManagerUI::DeliverQueued() {
    // The flag is reset and the queue emptied before the first delivery. What a notifier queues
    // from here on goes into the fresh queue and schedules its own timer, so the loop below cannot
    // be extended by its own work.
    deliveryScheduled_ = false;
    std::deque<Notification> batch;
    batch.swap(queued_);
    for (Notification& msg : batch) {
        Deliver(msg);
    }
}

void CPaintManagerUI::Deliver(Notification& msg) {
    // A control the user cannot act on reports nothing, however the notification came about:
    // an accessible action, a signal of its widget, or code.
    if (msg.sender != nullptr && !msg.sender->IsLive()) {
        return;
    }
    // A notifier may remove itself or others while being told.
    const std::vector<INotifyUI*> notifiers = notifiers_;
    for (INotifyUI* notifier : notifiers) {
        // The copy keeps the iteration valid, and this check skips those removed meanwhile. A
        // notifier added during the loop first hears the next notification.
        if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end()) {
            notifier->OnNotification(msg);
        }
    }
}

void CPaintManagerUI::ForgetControl(CControlUI* control) {
    std::erase_if(queued_, [control](const Notification& msg) { return msg.sender == control; });
}

void CPaintManagerUI::AddFont(int id, const QFont& font, bool isDefault) {
    fonts_.insert(id, font);
    // The first font added becomes the default even when not marked so; a later one replaces it
    // only with isDefault set.
    if (isDefault || !hasDefaultFont_) {
        defaultFont_ = font;
        hasDefaultFont_ = true;
    }
}

QFont CPaintManagerUI::GetFont(int id) const {
    return fonts_.value(id, hasDefaultFont_ ? defaultFont_ : QApplication::font());
}

void CPaintManagerUI::SetDefaultAttributes(const QString& className,
                                           const QList<QPair<QString, QString>>& attrs) {
    // The key is lower-cased here and in the getter, so class names match without regard to case.
    // A second call for a class replaces its list.
    defaults_.insert(className.toLower(), attrs);
}

QList<QPair<QString, QString>>
CPaintManagerUI::GetDefaultAttributes(const QString& className) const {
    return defaults_.value(className.toLower());
}

void CPaintManagerUI::JoinOptionGroup(QAbstractButton* button, const QString& group) {
    if (QButtonGroup* previous = button->group()) {
        previous->removeButton(button);
    }
    if (group.isEmpty()) {
        return;
    }
    // A new name inserts a null pointer, and the reference lets the group created below land in
    // the hash. The manager is the group's parent and deletes it. Group names are case-sensitive.
    QButtonGroup*& buttons = groups_[group];
    if (buttons == nullptr) {
        buttons = new QButtonGroup(this);
        buttons->setExclusive(true);
    }
    buttons->addButton(button);
}

bool CPaintManagerUI::IsInWindow(const QObject* object) const {
    const auto* widget = qobject_cast<const QWidget*>(object);
    // window() gives the nearest top-level widget, so popups and dialogs opened from this window
    // do not count as part of it.
    return widget != nullptr && window_ != nullptr && widget->window() == window_;
}

bool CPaintManagerUI::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (IsInWindow(watched)) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Event positions are relative to the receiving widget: (5, 5) in a child placed at
            // (100, 40) becomes (105, 45).
            mousePos_ = static_cast<QWidget*>(watched)->mapTo(window_, mouse->position().toPoint());
        }
        break;
    case QEvent::KeyPress:
        if (IsInWindow(watched)) {
            return FilterKey(watched, static_cast<QKeyEvent*>(event));
        }
        break;
    default:
        break;
    }
    return false;
}

bool CPaintManagerUI::IsPassedOnFromChild(const QObject* receiver, const QKeyEvent* key) const {
    // Both address and timestamp must match, as a later key event can be created at the same
    // address. The walk up the parents then tells a key passed on by a child from one sent to an
    // unrelated widget.
    if (key != lastKey_ || key->timestamp() != lastKeyTimestamp_ || lastKeyReceiver_ == nullptr) {
        return false;
    }
    for (const QObject* o = lastKeyReceiver_->parent(); o != nullptr; o = o->parent()) {
        if (o == receiver) {
            return true;
        }
    }
    return false;
}

bool CPaintManagerUI::FilterKey(QObject* receiver, QKeyEvent* key) {
    if (IsPassedOnFromChild(receiver, key)) {
        return false;
    }
    lastKey_ = key;
    lastKeyTimestamp_ = key->timestamp();
    lastKeyReceiver_ = receiver;
    const std::vector<IMessageFilterUI*> filters = filters_;
    for (IMessageFilterUI* filter : filters) {
        bool handled = false;
        filter->FilterMessage(*key, handled);
        if (handled) {
            return true;
        }
    }
    return false;
}

} // namespace nimbra::ui
