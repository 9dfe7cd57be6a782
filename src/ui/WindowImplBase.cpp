/*
 * Base of the skinned windows: builds the control tree from a skin file, routes window events to
 * handlers and manages the bond between a dialog and its owner. HandleCreate sets up the paint
 * manager and OnWindowDestroyed undoes this. HandleEvent passes events to the Handle functions,
 * whose `handled` flag decides whether normal processing follows. Resizing computes the window's
 * outline and the frame_ region that painting then fills. OpenModalDialog disables the owner, and
 * ReleaseOwner has to enable it again on each way out.
 */
#include "WindowImplBase.h"

#include "ControlUI.h"
#include "DialogBuilder.h"
#include "FrameGeometry.h"
#include "ProgramFolders.h"
#include "SkinResources.h"
#include "SkinValues.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

namespace nimbra::ui {
namespace {

// The English skin archive compiled into the program, when it has one.
std::optional<QByteArray> CompiledInSkinArchive() {
    QFile file(CPaintManagerUI::GetResourceDll() + QStringLiteral("/ZIPRES/101"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // An empty resource counts as missing, so the caller has one case to deal with.
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase() = default;

QString WindowImplBase::SkinFolder() const {
    return ProgramDataFolder(QStringLiteral("skin")) + u'/';
}

void WindowImplBase::SetOwner(CWindowWnd* owner) {
    // The owner is kept as its widget and looked up again at each use by GetOwner, which
    // ReleaseOwner checks for null.
    ownerWidget_ = owner != nullptr ? owner->GetHWND() : nullptr;
}

CWindowWnd* WindowImplBase::GetOwner() const {
    return CWindowWnd::FromWidget(ownerWidget_);
}

// Called from CloseDialog, from the close event and on destruction, so it may run several times
// for one dialog; a repeat merely enables and activates the owner again. Enabling comes first,
// because a disabled window takes no input.
void WindowImplBase::ReleaseOwner() {
    if (CWindowWnd* owner = GetOwner()) {
        owner->EnableWindow(true);
        // The keyboard goes back to the owner, even where no window manager hands it back.
        owner->GetHWND()->activateWindow();
    }
}

void WindowImplBase::CloseDialog() {
    Close(1);
    ReleaseOwner();
}

// Gives the focus to the first usable control that is not a button, or else to the first button.
// With neither, the focus stays where it is.
void WindowImplBase::FocusFirstField() {
    QWidget* window = GetHWND();
    const QRect caption = paintManager_.GetCaptionRect();
    QWidget* firstButton = nullptr;
    // Qt's focus chain is a ring, so the walk ends when it is back at the window.
    for (QWidget* widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        const CControlUI* control = CControlUI::FromWidget(widget);
        // isVisibleTo asks whether the widget would show along with the window, so the answer does
        // not depend on the window being on screen. The last test leaves out widgets that belong
        // to another window.
        const bool takesFocus = (widget->focusPolicy() & Qt::TabFocus) != 0 &&
                                widget->isVisibleTo(window) && widget->isEnabled() &&
                                widget->window() == window;
        if (control == nullptr || !takesFocus) {
            continue;
        }
        // Controls level with the caption, such as a close button there, are passed over. The
        // range excludes its end: a caption at 0 with height 32 covers 0 to 31.
        const int middle = control->GetPos().center().y();
        if (middle >= caption.top() && middle < caption.top() + caption.height()) {
            continue;
        }
        if (control->GetClass() != u"ButtonUI") {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
        if (firstButton == nullptr) {
            firstButton = widget;
        }
    }
    if (firstButton != nullptr) {
        firstButton->setFocus(Qt::TabFocusReason);
    }
}

// Escape alone closes here; Return and Enter also arrive from FilterMessage and get 0.
long WindowImplBase::HandleDialogKey(int key) {
    if (key == Qt::Key_Escape) {
        Close(1);
        return 1;
    }
    return 0;
}

long WindowImplBase::FilterMessage(QKeyEvent& key, bool&) {
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape) {
        return HandleDialogKey(key.key());
    }
    return 0;
}

CControlUI* WindowImplBase::CreateCustomControl(const QString&) {
    return nullptr;
}

void WindowImplBase::OnCreate() {
    bool handled = true;
    HandleCreate(handled);
}

long WindowImplBase::HandleCreate(bool& handled) {
    handled = true;
    paintManager_.Init(GetHWND());
    paintManager_.AddPreMessageFilter(this);
    CPaintManagerUI::SetResourcePath(SkinFolder());
    const QString file = SkinFile();
    // An archive selected earlier is kept. The compiled-in one is used when there is none, and it
    // then stays selected for later windows, since the source is shared by the process.
    if (CPaintManagerUI::GetResourceZip().isEmpty()) {
        const std::optional<QByteArray> archive = CompiledInSkinArchive();
        if (!archive) {
            // Without an archive no controls are built, no notifier is added and OnSkinLoaded is
            // not called.
            return 0;
        }
        CPaintManagerUI::SetResourceZip(*archive);
    }
    CDialogBuilder builder;
    CControlUI* root = builder.Create(file, this, &paintManager_);
    // A failed build does not end the set-up: OnSkinLoaded still runs, so code in it has to allow
    // for a missing root.
    if (root != nullptr) {
        paintManager_.AttachDialog(root);
    }
    paintManager_.AddNotifier(this);
    OnSkinLoaded();
    return 0;
}

long WindowImplBase::HandleClose(QCloseEvent&, bool& handled) {
    // Left false, the close goes ahead and HandleEvent frees the owner. A handler that sets it to
    // true keeps the owner disabled, as the dialog is then still in charge.
    handled = false;
    return 0;
}

long WindowImplBase::HandleDestroy(bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleSize(QResizeEvent& event, bool& handled) {
    const auto outline =
        RoundedOutline(event.size(), paintManager_.GetRoundCorner(), IsMinimized());
    if (outline) {
        GetHWND()->setMask(*outline);
    }
    // The outline may reach a pixel beyond the window; the frame lies on the window's own.
    const QRegion window(QRect(QPoint(0, 0), event.size()));
    KeepRootOffTheEdge(outline ? *outline & window : window);
    handled = false;
    return 0;
}

// The root counts as framed if it has a widget, a border colour and a border size above 0;
// otherwise the result is null. Both the frame's region and its painting depend on this test.
const CControlUI* WindowImplBase::FramedRoot() const {
    const CControlUI* root = paintManager_.GetRoot();
    const bool framed = root != nullptr && root->GetWidget() != nullptr &&
                        root->Look().borderColor.has_value() && root->Look().borderSize > 0;
    return framed ? root : nullptr;
}

// Over a window of the same colours (a dialog over the white list) a window would have no edge:
// the root's border is drawn as the window's own frame, one pixel along its outline, rounded
// corners included. The root is kept off that pixel, so nothing inside covers the frame.
void WindowImplBase::KeepRootOffTheEdge(const QRegion& outline) {
    // Cleared first, so that a root without a border leaves no old frame for PaintFrame.
    frame_ = QRegion();
    const CControlUI* root = FramedRoot();
    if (root == nullptr) {
        return;
    }
    const QRegion inner = InnerRegion(outline);
    frame_ = outline - inner;
    QWidget* rootWidget = root->GetWidget();
    // A mask is in the widget's own coordinates, while `inner` is in the window's. With the root
    // at (1, 1), window pixel (5, 5) is (4, 4) in the mask.
    rootWidget->setMask(inner.translated(-rootWidget->pos()));
}

void WindowImplBase::PaintFrame() {
    const CControlUI* root = FramedRoot();
    if (root == nullptr || frame_.isEmpty()) {
        return;
    }
    QPainter painter(GetHWND());
    // The clip cuts the fill of the bounding rectangle down to the frame; without it the whole
    // window area would be painted over.
    painter.setClipRegion(frame_);
    painter.fillRect(frame_.boundingRect(), ArgbToColor(*root->Look().borderColor));
}

// Gathers the state of the window and the class of the control under the point, then leaves the
// decision to HitTest. Over bare window area the class stays unset.
HitCode WindowImplBase::HandleNcHitTest(const QPoint& clientPoint, bool& handled) {
    handled = true;
    HitTestInput input;
    input.clientSize = GetHWND()->size();
    input.point = clientPoint;
    input.sizeBox = paintManager_.GetSizeBox();
    input.captionRect = paintManager_.GetCaptionRect();
    input.maximized = IsMaximized();
    if (const CControlUI* control = paintManager_.FindControl(clientPoint)) {
        input.controlClass = control->GetClass();
    }
    return HitTest(input, DialogHitRules());
}

long WindowImplBase::HandleSysCommand(SysCommand command, bool& handled) {
    // The close command is swallowed; every other one gets its default action.
    handled = command == SysCommand::Close;
    return 0;
}

long WindowImplBase::HandleKeyDown(QKeyEvent&, bool& handled) {
    // False here, as in the input handlers below, makes HandleEvent return false, so the event
    // goes on to its normal processing.
    handled = false;
    return 0;
}

long WindowImplBase::HandleSetFocus(bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleKillFocus(bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleLButtonDown(QMouseEvent&, bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleLButtonUp(QMouseEvent&, bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleMouseMove(QMouseEvent&, bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleMouseWheel(QWheelEvent&, bool& handled) {
    handled = false;
    return 0;
}

long WindowImplBase::HandleOtherMessage(unsigned, quintptr, qintptr, bool& handled) {
    handled = false;
    return 0;
}

bool WindowImplBase::HandleEvent(QEvent* event) {
    // Starts as true, so a handler that does not touch the flag consumes the event. The handlers'
    // return values are not used here.
    bool handled = true;
    switch (event->type()) {
    case QEvent::Close:
        HandleClose(*static_cast<QCloseEvent*>(event), handled);
        if (!handled) {
            // The window goes: its owner takes input again before it is destroyed.
            ReleaseOwner();
        }
        break;
    case QEvent::Resize:
        HandleSize(*static_cast<QResizeEvent*>(event), handled);
        break;
    case QEvent::Paint:
        PaintFrame();
        // The frame is an addition, so painting continues as usual.
        return false;
    case QEvent::KeyPress:
        HandleKeyDown(*static_cast<QKeyEvent*>(event), handled);
        break;
    // These two cases follow the activation of the whole window, not focus moving between its
    // controls.
    case QEvent::WindowActivate:
        HandleSetFocus(handled);
        break;
    case QEvent::WindowDeactivate:
        HandleKillFocus(handled);
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return false;
        }
        HandleLButtonDown(*static_cast<QMouseEvent*>(event), handled);
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) {
            return false;
        }
        HandleLButtonUp(*static_cast<QMouseEvent*>(event), handled);
        break;
    case QEvent::MouseMove:
        HandleMouseMove(*static_cast<QMouseEvent*>(event), handled);
        break;
    case QEvent::Wheel:
        HandleMouseWheel(*static_cast<QWheelEvent*>(event), handled);
        break;
    default:
        return false;
    }
    return handled;
}

qintptr WindowImplBase::HandleMessage(unsigned message, quintptr wParam, qintptr lParam) {
    bool handled = false;
    // The flag is dropped; the caller sees the result alone.
    return HandleOtherMessage(message, wParam, lParam, handled);
}

HitCode WindowImplBase::OnNcHitTest(const QPoint& clientPoint) {
    bool handled = true;
    const HitCode code = HandleNcHitTest(clientPoint, handled);
    // A result that the handler disowns counts as ordinary client area.
    return handled ? code : HitCode::Client;
}

bool WindowImplBase::OnSysCommand(SysCommand command) {
    bool handled = true;
    HandleSysCommand(command, handled);
    return handled;
}

void WindowImplBase::OnWindowDestroyed() {
    // Covers a window destroyed without a close event, which would otherwise leave its owner
    // disabled.
    ReleaseOwner();
    bool handled = true;
    HandleDestroy(handled);
    // The window leaves the manager's lists before the control tree is reaped, so it is no longer
    // registered while the controls go.
    paintManager_.RemovePreMessageFilter(this);
    paintManager_.RemoveNotifier(this);
    paintManager_.ReapObjects(paintManager_.GetRoot());
}

// Modality comes from the disabled owner; no event loop is run here. The dialog must already
// exist, and its skin must be built by the time its caption is looked up.
void OpenModalDialog(CWindowWnd& owner, WindowImplBase* dialog, const QString& title) {
    owner.EnableWindow(false);
    dialog->Create(&owner, title, WindowKind::Dialog);
    // `title` names the window for the program and its tests; the window manager shows the
    // dialog's own caption, in the language of its skin.
    dialog->GetHWND()->setObjectName(title);
    // A caption that is missing or empty leaves the window with the title given to Create.
    if (const CControlUI* caption = dialog->GetPaintManager().FindControl(QStringLiteral("title"));
        caption != nullptr && !caption->GetText().isEmpty()) {
        dialog->GetHWND()->setWindowTitle(caption->GetText());
    }
    dialog->CenterWindow();
    // Has to be set before the dialog can be closed, because ReleaseOwner finds the disabled
    // window through it.
    dialog->SetOwner(&owner);
    dialog->LoadSettings();
    dialog->ShowWindow(true);
    // Comes after the settings are loaded and the window is shown, so the choice rests on the
    // controls' state at that point.
    dialog->FocusFirstField();
    dialog->GetHWND()->activateWindow();
}

} // namespace nimbra::ui
