/*
 * Gives frameless Qt widgets their behaviour through the virtual handlers of a C++ object.
 * CWindowWnd and its WindowWidget point at each other, and whichever goes first cuts the link: the
 * widget's destructor reports to WidgetDestroyed, the window's destructor calls Detach. Events of
 * the widget itself pass through WindowWidget::event to HandleEvent, while an application-wide
 * filter sees input for the widgets inside the window earlier and may swallow it. Close events
 * meet in CloseRequested, which tells the program's own closes from outside ones by
 * closingByProgram_. Accessibility factories, installed at the first Create, describe these
 * windows to screen readers.
 */
#include "WindowWnd.h"

#include "InputEvents.h"
#include "UiThread.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace nimbra::ui {
namespace {

const char* const kWindowProperty = "nimbraWindow";
const char* const kRoleProperty = "nimbraAccessibleRole";

// Screen readers meet a skinned window as what it is (a frame, a dialog, a window that holds a
// menu), named by its title, though every kind is a plain widget without a frame.
QAccessibleInterface* WindowAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Only widgets made by Create carry the role; null for the rest lets Qt go on to its other
    // factories.
    if (widget == nullptr || !widget->property(kRoleProperty).isValid()) {
        return nullptr;
    }
    return new QAccessibleWidget(
        widget, static_cast<QAccessible::Role>(widget->property(kRoleProperty).toInt()));
}

// Qt leaves popup windows out of the application's children, so a screen reader could not find
// an open menu in the tree: the program's shown popup windows follow its other windows there.
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(Popups().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        // Popup indexes start after the ordinary windows: with two windows and one popup, index 2
        // is popup 0 and index 3 gives null. indexOfChild must keep the same order, or a screen
        // reader would land on the wrong child.
        const std::vector<QWidget*> popups = Popups();
        const auto popup = static_cast<size_t>(index - windows);
        return popup < popups.size() ? QAccessible::queryAccessibleInterface(popups[popup])
                                     : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int index = QAccessibleApplication::indexOfChild(child);
        if (index >= 0 || child == nullptr) {
            return index;
        }
        const std::vector<QWidget*> popups = Popups();
        const auto found = std::find(popups.begin(), popups.end(), child->object());
        return found != popups.end()
                   ? QAccessibleApplication::childCount() + static_cast<int>(found - popups.begin())
                   : -1;
    }

private:
    // Collected afresh on each call, so popups that open or close need no bookkeeping. The role
    // property keeps out popups that Create did not make.
    static std::vector<QWidget*> Popups() {
        std::vector<QWidget*> popups;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowType() == Qt::Popup &&
                widget->property(kRoleProperty).isValid()) {
                popups.push_back(widget);
            }
        }
        return popups;
    }
};

QAccessibleInterface* ApplicationAccessibleFactory(const QString&, QObject* object) {
    return object != nullptr && object == qApp ? new ApplicationAccessible() : nullptr;
}

void InstallWindowAccessibility() {
    QAccessible::installFactory(WindowAccessible);
    QAccessible::installFactory(ApplicationAccessibleFactory);
    // An application interface made before (by the accessibility bridge) is replaced.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(qApp);
        made != nullptr && dynamic_cast<ApplicationAccessible*>(made) == nullptr) {
        // Qt caches interfaces, so the old one has to be dropped before the next query can reach
        // the new factory. If none was cached, the query above has already made the right class
        // and nothing is deleted.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

QAccessible::Role RoleOf(WindowKind kind) {
    switch (kind) {
    case WindowKind::Dialog:
        return QAccessible::Dialog;
    case WindowKind::Frame:
    case WindowKind::Popup: // the menu is the list inside it
    case WindowKind::Tool:
        break;
    }
    return QAccessible::Window;
}

// Lists just the events that are QDropEvent or derived from it, because the input gate casts to
// that class on this answer. DragLeave is not one of them.
bool IsDragEvent(QEvent::Type type) {
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

// The local files and folders a drag carries; empty when it carries none.
QStringList DroppedLocalPaths(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls()) {
        return paths;
    }
    // Other addresses are skipped rather than spoiling the drag: one local file and one web
    // address give a single path.
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            paths << url.toLocalFile();
        }
    }
    return paths;
}

} // namespace

// The top-level widget of a CWindowWnd: forwards its events to the window object.
class WindowWidget : public QWidget {
public:
    WindowWidget(CWindowWnd* owner, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), owner_(owner) {
        // The address is kept as a number in a property, so FromWidget can find the window from a
        // plain QWidget without knowing this class.
        setProperty(kWindowProperty, QVariant::fromValue(reinterpret_cast<quintptr>(owner)));
        // An accepted close thereby ends in this class's destructor, which is what leads to
        // OnWindowDestroyed.
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~WindowWidget() override {
        if (owner_ != nullptr) {
            owner_->WidgetDestroyed();
        }
    }
    // For a window object that dies before its widget: afterwards the widget handles its events as
    // a plain QWidget, its destructor calls nobody and FromWidget returns null for it.
    void Detach() {
        owner_ = nullptr;
        setProperty(kWindowProperty, QVariant());
    }

protected:
    bool event(QEvent* event) override {
        if (owner_ == nullptr) {
            return QWidget::event(event);
        }
        // Close events take their own path because CloseRequested calls HandleEvent itself;
        // falling through to the call below would run the handler twice.
        if (event->type() == QEvent::Close) {
            if (!owner_->CloseRequested(static_cast<QCloseEvent*>(event))) {
                event->ignore();
                return true;
            }
            return QWidget::event(event);
        }
        if (owner_->HandleEvent(event)) {
            return true;
        }
        return QWidget::event(event);
    }

private:
    CWindowWnd* owner_;
};

// Sees the input of a window's widgets before they do: blocks it while the window is disabled
// and turns presses on the caption and the sizing borders into moves and resizes.
class WindowInputGate : public QObject {
public:
    explicit WindowInputGate(CWindowWnd* window) : window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* top = window_->widget_;
        // The filter sits on the application and sees the events of every window, so anything
        // outside this one passes untouched. A child dialog is its own window() and is left to its
        // own gate.
        if (widget == nullptr || top == nullptr || widget->window() != top) {
            return false;
        }
        if (!IsUserInputEvent(event->type())) {
            return false;
        }
        // Returning true swallows the event before its widget sees it. This test stands before the
        // drag and mouse handling so that a disabled window can be neither moved, resized nor
        // dropped on.
        if (!window_->inputEnabled_) {
            return true;
        }
        if (IsDragEvent(event->type())) {
            return window_->acceptFiles_ && TakeFileDrag(static_cast<QDropEvent*>(event));
        }
        if (event->type() != QEvent::MouseButtonPress) {
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || top->windowHandle() == nullptr) {
            return false;
        }
        // The hit test expects coordinates of the whole window: a press at (5, 5) in a control
        // placed at (100, 20) becomes (105, 25).
        const QPoint client = widget->mapTo(top, mouse->position().toPoint());
        const HitCode code = window_->OnNcHitTest(client);
        if (code == HitCode::Caption) {
            top->windowHandle()->startSystemMove();
            return true;
        }
        // Codes without edges, such as Client, fall through, and the press goes on to the control
        // under it.
        if (const Qt::Edges edges = EdgesOf(code); edges != Qt::Edges()) {
            top->windowHandle()->startSystemResize(edges);
            return true;
        }
        return false;
    }

private:
    // A drag of local files is the window's wherever it is over; any other drag is left to the
    // control under it.
    bool TakeFileDrag(QDropEvent* drag) {
        const QStringList paths = DroppedLocalPaths(drag->mimeData());
        if (paths.isEmpty()) {
            return false;
        }
        drag->setDropAction(Qt::CopyAction);
        if (drag->type() == QEvent::Drop) {
            // OnDropFiles decides whether the drop counts as accepted, but the event is consumed
            // either way, so an edit under the pointer does not insert the paths as text.
            drag->setAccepted(window_->OnDropFiles(paths));
        } else {
            drag->accept();
        }
        return true;
    }

    // Not owned; the window owns this gate through gate_ and takes it off the application before
    // it goes.
    CWindowWnd* window_;
};

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (qApp != nullptr && gate_) {
        qApp->removeEventFilter(gate_.get());
    }
    if (widget_ != nullptr) {
        auto* widget = static_cast<WindowWidget*>(widget_.data());
        // Detaching has to come before the delete: the derived part of this object is already
        // destroyed, so a call back into WidgetDestroyed could no longer reach its
        // OnWindowDestroyed.
        widget->Detach();
        delete widget;
    }
}

CWindowWnd* CWindowWnd::FromWidget(const QWidget* widget) {
    if (widget == nullptr) {
        return nullptr;
    }
    const QVariant value = widget->property(kWindowProperty);
    return value.isValid() ? reinterpret_cast<CWindowWnd*>(value.value<quintptr>()) : nullptr;
}

QWidget* CWindowWnd::Create(CWindowWnd* parent, const QString& title, WindowKind kind,
                            const QRect& geometry) {
    // A second call while the window exists changes nothing and ignores its arguments.
    if (widget_ != nullptr) {
        return widget_;
    }
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    switch (kind) {
    case WindowKind::Frame:
        flags |= Qt::Window;
        break;
    case WindowKind::Dialog:
        flags |= Qt::Dialog;
        break;
    case WindowKind::Popup:
        flags |= Qt::Popup;
        break;
    case WindowKind::Tool:
        flags |= Qt::Tool;
        break;
    }
    QWidget* parentWidget = parent != nullptr ? parent->GetHWND() : nullptr;
    // A function-local static runs its initializer once per process, so later windows do not
    // install the factories again.
    static const bool factoryInstalled = [] {
        InstallWindowAccessibility();
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    widget_ = new WindowWidget(this, parentWidget, flags);
    widget_->setProperty(kRoleProperty, static_cast<int>(RoleOf(kind)));
    widget_->setObjectName(GetWindowClassName());
    widget_->setWindowTitle(title);
    // DragAcceptFiles may have been called before there was a widget; it then only set the flag,
    // which is applied here.
    if (acceptFiles_) {
        widget_->setAcceptDrops(true);
    }
    if (!geometry.isEmpty()) {
        widget_->setGeometry(geometry);
    }
    if (!gate_) {
        gate_ = std::make_unique<WindowInputGate>(this);
    }
    // Runs when the widget has its title, role and any given geometry, so GetHWND is usable inside
    // the handler.
    OnCreate();
    // The gate must see input before any filter installed while the window was created.
    qApp->removeEventFilter(gate_.get());
    qApp->installEventFilter(gate_.get());
    return widget_;
}

void CWindowWnd::Close(int code) {
    if (widget_ == nullptr) {
        return;
    }
    // Stored at once, so GetCloseCode returns it before the queued close has run.
    closeCode_ = code;
    QPointer<QWidget> widget = widget_;
    QMetaObject::invokeMethod(
        widget_,
        [this, widget] {
            if (widget != nullptr) {
                // close() delivers the close event before it returns, so the flag is set exactly
                // while CloseRequested looks at it.
                closingByProgram_ = true;
                widget->close();
                closingByProgram_ = false;
            }
        },
        Qt::QueuedConnection);
}

// Returns whether the close may go on. A close by the program skips both the disabled check and
// OnSysCommand, but HandleEvent can still refuse it.
bool CWindowWnd::CloseRequested(QCloseEvent* event) {
    // A window disabled by a modal dialog is closed only by the program itself.
    if (!closingByProgram_ && !inputEnabled_) {
        return false;
    }
    if (!closingByProgram_ && OnSysCommand(SysCommand::Close)) {
        return false;
    }
    // A derived class that handles the close itself keeps the window open.
    return !HandleEvent(event);
}

void CWindowWnd::ShowWindow(bool show) {
    if (widget_ != nullptr) {
        widget_->setVisible(show);
    }
}

void CWindowWnd::CenterWindow() {
    if (widget_ == nullptr) {
        return;
    }
    QWidget* parent = widget_->parentWidget();
    const QRect available =
        widget_->screen() != nullptr ? widget_->screen()->availableGeometry() : QRect();
    if (parent == nullptr && !available.isEmpty()) {
        const QSize frameExtra = widget_->frameGeometry().size() - widget_->size();
        // The minimum size is applied last and so wins over the area. With no frame extra, a
        // 1200x700 window with minimum 800x600 on a 1024x768 area becomes 1024x700.
        const QSize fitting = widget_->size()
                                  .boundedTo(available.size() - frameExtra)
                                  .expandedTo(widget_->minimumSize());
        if (fitting != widget_->size()) {
            widget_->resize(fitting);
        }
    }
    const QRect area = parent != nullptr ? parent->window()->frameGeometry() : available;
    if (area.isEmpty()) {
        return;
    }
    QRect frame = widget_->frameGeometry();
    frame.moveCenter(area.center());
    if (!available.isEmpty()) {
        // Left and top are corrected last so that they win when the frame does not fit. A frame
        // 1200 wide that reaches past an area covering x 0 to 1023 is first moved to left -176,
        // then to left 0.
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    widget_->move(frame.topLeft());
}

void CWindowWnd::SetIcon(const QIcon& icon) {
    if (widget_ != nullptr) {
        widget_->setWindowIcon(icon);
    }
}

void CWindowWnd::EnableWindow(bool enable) {
    // Only the flag read by the gate and CloseRequested changes; the QWidget itself stays enabled
    // and so is not drawn greyed out.
    inputEnabled_ = enable;
}

void CWindowWnd::DragAcceptFiles(bool accept) {
    acceptFiles_ = accept;
    if (widget_ != nullptr && accept) {
        // Qt offers a drag only to widgets that accept drops; the window catches what its
        // children do not.
        widget_->setAcceptDrops(true);
    }
}

bool CWindowWnd::IsMinimized() const {
    return widget_ != nullptr && widget_->isMinimized();
}

bool CWindowWnd::IsMaximized() const {
    return widget_ != nullptr && widget_->isMaximized();
}

QPoint CWindowWnd::ClientToScreen(const QPoint& point) const {
    return widget_ != nullptr ? widget_->mapToGlobal(point) : point;
}

void CWindowWnd::SendSysCommand(SysCommand command) {
    if (widget_ == nullptr || OnSysCommand(command)) {
        return;
    }
    switch (command) {
    case SysCommand::Close:
        // OnSysCommand has already declined this command above; the flag keeps CloseRequested from
        // asking it a second time.
        closingByProgram_ = true;
        widget_->close();
        closingByProgram_ = false;
        break;
    case SysCommand::Minimize:
        widget_->showMinimized();
        break;
    case SysCommand::Maximize:
        widget_->showMaximized();
        break;
    case SysCommand::Restore:
        widget_->showNormal();
        break;
    }
}

qintptr CWindowWnd::SendMessage(unsigned message, quintptr wParam, qintptr lParam) {
    qintptr result = 0;
    // The lambda writes to a local variable by reference, which relies on RunOnUiThread returning
    // only after it has run. No widget is needed, unlike for PostMessage.
    RunOnUiThread([&] { result = HandleMessage(message, wParam, lParam); });
    return result;
}

// Dropped when there is no window, or when the window goes before the message's turn. The
// parameters are copied as plain numbers, so whatever they point to must live until the message is
// handled.
void CWindowWnd::PostMessage(unsigned message, quintptr wParam, qintptr lParam) {
    if (widget_ == nullptr) {
        return;
    }
    QPointer<QWidget> widget = widget_;
    QMetaObject::invokeMethod(
        widget_,
        [this, widget, message, wParam, lParam] {
            if (widget != nullptr) {
                HandleMessage(message, wParam, lParam);
            }
        },
        Qt::QueuedConnection);
}

qintptr CWindowWnd::HandleMessage(unsigned, quintptr, qintptr) {
    return 0;
}

void CWindowWnd::WidgetDestroyed() {
    if (qApp != nullptr && gate_) {
        qApp->removeEventFilter(gate_.get());
    }
    // Cleared before the handler runs, because a derived class may delete itself there and the
    // destructor would otherwise delete the widget that is already being destroyed. For the same
    // reason nothing may touch this object after OnWindowDestroyed.
    widget_ = nullptr;
    OnWindowDestroyed();
}

} // namespace nimbra::ui
