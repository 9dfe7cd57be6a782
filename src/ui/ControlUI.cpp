/*
 * Gives controls their shared behaviour on top of a Qt widget. The widget carries its control's
 * address in a property, and one event filter uses that to find the control, swallow input the
 * control may not take and pass other events to OnWidgetEvent, which raises notifications through
 * the manager. Setters store a value in the control and then bring the widget in line through
 * ApplyLook, ApplyInputState or UpdateGeometryHint. SetManager supplies the links that
 * notifications, fonts and the IsLive walk up the parents depend on.
 */
#include "ControlUI.h"

#include "InputEvents.h"
#include "Notification.h"
#include "PaintManagerUI.h"
#include "SkinValues.h"
#include "UiThread.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>

namespace nimbra::ui {
namespace {

const char* const kControlProperty = "nimbraControl";
// The palette a widget had of its own before it was switched off; an empty palette when it
// inherited its parent's.
const char* const kPaletteBeforeSwitchOff = "nimbraPaletteBeforeSwitchOff";
// The focus policy a widget has while its control is shown.
const char* const kFocusPolicyWhileShown = "nimbraFocusPolicyWhileShown";

// Qt draws a disabled widget in its palette's Disabled colours. A control that is switched off
// but enabled gets Disabled colours equal to its Active ones, so that it keeps its look.
void KeepEnabledColours(QWidget& widget, bool keep) {
    // The property is valid exactly while the widget is switched off, so it doubles as the flag
    // for that state.
    const QVariant saved = widget.property(kPaletteBeforeSwitchOff);
    if (!keep) {
        if (saved.isValid()) {
            widget.setPalette(saved.value<QPalette>());
            widget.setProperty(kPaletteBeforeSwitchOff, QVariant());
        }
        return;
    }
    // Saved on the first call only. A repeated call would otherwise store the already altered
    // palette, and switching on again could not bring back the real one.
    if (!saved.isValid()) {
        widget.setProperty(kPaletteBeforeSwitchOff,
                           QVariant::fromValue(widget.testAttribute(Qt::WA_SetPalette)
                                                   ? widget.palette()
                                                   : QPalette()));
    }
    QPalette palette = widget.palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        // NoRole has a number in the middle of the colour roles, so the loop has to step over it.
        if (colorRole != QPalette::NoRole) {
            palette.setBrush(QPalette::Disabled, colorRole,
                             palette.brush(QPalette::Active, colorRole));
        }
    }
    widget.setPalette(palette);
}

// Tab and Shift+Tab: they only take the focus away from a control, so a deaf control that has
// the focus still lets it go (to the Cancel of a running job, for one).
bool IsFocusMove(const QEvent* event) {
    // The type is tested first because the cast below is valid for key events alone.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// A hidden control takes no focus: screen readers, which list hidden widgets too, would hear it
// as a place the focus can go.
void TakeFocusOnlyWhileShown(QWidget& widget, bool shown) {
    const QVariant saved = widget.property(kFocusPolicyWhileShown);
    // A saved policy marks the widget as already hidden, which makes repeated calls harmless:
    // hiding twice must not save NoFocus over the real policy, or showing the control again would
    // leave it unable to take the focus.
    if (shown && saved.isValid()) {
        widget.setFocusPolicy(static_cast<Qt::FocusPolicy>(saved.toInt()));
        widget.setProperty(kFocusPolicyWhileShown, QVariant());
    } else if (!shown && !saved.isValid()) {
        widget.setProperty(kFocusPolicyWhileShown, static_cast<int>(widget.focusPolicy()));
        widget.setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace

// One event filter for every control widget: it makes deaf controls deaf and turns focus
// changes and right clicks into notifications.
class ControlInputHook : public QObject {
public:
    static ControlInputHook* Instance() {
        // Made on first use as a child of qApp, which destroys it, so controls have to be created
        // while the application object exists.
        static ControlInputHook* hook = new ControlInputHook(qApp);
        return hook;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        CControlUI* control = widget != nullptr ? CControlUI::FromWidget(widget) : nullptr;
        // FromWidget also climbs to parent widgets, so an event on an inner part, such as a scroll
        // bar, reaches the control around it. A widget with no control around it keeps its events.
        if (control == nullptr) {
            return false;
        }
        // Returning true ends the event here: neither the widget nor OnWidgetEvent sees it, so a
        // right click on a control that is not live raises no "menu".
        if (!control->IsLive() && IsUserInputEvent(event->type()) && !IsFocusMove(event)) {
            return true;
        }
        return control->OnWidgetEvent(widget, event);
    }

private:
    using QObject::QObject;
};

// Delegates with null first, so the members are initialised before the panel receives a pointer to
// this control. The tagging and hooking that the other constructor skipped for null are then done
// here.
CControlUI::CControlUI() : CControlUI(nullptr) {
    widget_ = new SkinPanel(this);
    widget_->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    HookWidget(widget_);
}

CControlUI::CControlUI(QWidget* widget) : widget_(widget) {
    if (widget_ != nullptr) {
        widget_->setProperty(kControlProperty,
                             QVariant::fromValue(reinterpret_cast<quintptr>(this)));
        HookWidget(widget_);
    }
}

// The manager is told first, while the name and widget still exist. The widget pointer is a
// QPointer, so it turns null if Qt has already deleted the widget along with its parent, and
// nothing is deleted twice. Clearing the property before the delete keeps events sent during
// destruction from finding this dying control.
CControlUI::~CControlUI() {
    if (manager_ != nullptr) {
        manager_->ForgetControl(this);
    }
    if (widget_ != nullptr) {
        widget_->setProperty(kControlProperty, QVariant());
        delete widget_.data();
    }
}

// Returns the nearest owner going upwards. The window itself is still checked, but the walk stops
// there, so a dialog's widget is not matched to a control in the window that is the dialog's
// parent.
CControlUI* CControlUI::FromWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant value = w->property(kControlProperty);
        if (value.isValid()) {
            return reinterpret_cast<CControlUI*>(value.value<quintptr>());
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

QString CControlUI::GetClass() const {
    return QStringLiteral("ControlUI");
}

void CControlUI::SetName(const QString& name) {
    name_ = name;
    if (widget_ != nullptr) {
        widget_->setObjectName(name);
    }
}

QString CControlUI::GetText() const {
    return text_;
}

void CControlUI::SetText(const QString& text) {
    RequireUiThread("CControlUI::SetText");
    text_ = text;
    NeedUpdate();
}

QString CControlUI::GetToolTip() const {
    return widget_ != nullptr ? widget_->toolTip() : QString();
}

void CControlUI::SetToolTip(const QString& text) {
    if (widget_ != nullptr) {
        // Worked out before the tooltip changes, since it asks whether the current name came from
        // the old tooltip. A textless control with tooltip "Stop" is named "Stop", and a later
        // tooltip "Pause" renames it. If the skin named it "Close", the name differs from the
        // tooltip and stays.
        const bool namedByToolTip = widget_->accessibleName() == widget_->toolTip();
        widget_->setToolTip(text);
        // Screen readers name a control by its text; one without text is named by its tooltip.
        if (GetText().isEmpty() && (namedByToolTip || widget_->accessibleName().isEmpty())) {
            widget_->setAccessibleName(text);
        }
    }
}

bool CControlUI::IsVisible() const {
    return visible_;
}

void CControlUI::SetVisible(bool visible) {
    // Records the control's own setting; a visible control inside a hidden container still reports
    // true.
    visible_ = visible;
    if (widget_ != nullptr) {
        widget_->setHidden(!visible);
        TakeFocusOnlyWhileShown(*widget_, visible);
        UpdateGeometryHint();
    }
}

bool CControlUI::IsEnabled() const {
    return enabled_;
}

void CControlUI::SetEnabled(bool enabled) {
    RequireUiThread("CControlUI::SetEnabled");
    enabled_ = enabled;
    ApplyInputState();
}

void CControlUI::SetMouseEnabled(bool enabled) {
    RequireUiThread("CControlUI::SetMouseEnabled");
    mouseEnabled_ = enabled;
    ApplyInputState();
}

bool CControlUI::IsLive() const {
    // Climbs from the control to the root, so one disabled or switched-off ancestor is enough to
    // make a control not live, whatever its own flags say.
    for (const CControlUI* control = this; control != nullptr; control = control->parent_) {
        if (!control->enabled_ || !control->mouseEnabled_) {
            return false;
        }
    }
    return true;
}

bool CControlUI::LooksEnabled() const {
    // Differs from IsLive in leaving mouseEnabled_ out: under a parent that is switched off but
    // enabled, a control is not live yet still looks enabled.
    for (const CControlUI* control = this; control != nullptr; control = control->parent_) {
        if (!control->enabled_) {
            return false;
        }
    }
    return true;
}

// Combines the two flags. Enabled but switched off gives a disabled widget with its colours kept;
// with enabled_ false the widget is disabled and its normal Disabled colours show, whatever
// mouseEnabled_ says.
void CControlUI::ApplyInputState() {
    if (widget_ == nullptr) {
        return;
    }
    // Disabled for Qt, the widget and its children take no input and no focus, Qt's accessible
    // actions refuse to act and assistive technology hears that it is unavailable.
    widget_->setEnabled(enabled_ && mouseEnabled_);
    // Parts such as a list's header and scroll bars may have palettes of their own.
    const bool keep = enabled_ && !mouseEnabled_;
    KeepEnabledColours(*widget_, keep);
    // The search is recursive, so in a container it also covers the widgets of child controls.
    // Separate windows, such as popups, are left out.
    for (QWidget* part : widget_->findChildren<QWidget*>()) {
        if (!part->isWindow()) {
            KeepEnabledColours(*part, keep);
        }
    }
}

void CControlUI::SetFocus() {
    if (widget_ != nullptr) {
        widget_->setFocus(Qt::OtherFocusReason);
    }
}

bool CControlUI::IsFocused() const {
    return widget_ != nullptr && widget_->hasFocus();
}

void CControlUI::NeedUpdate() {
    if (widget_ != nullptr) {
        widget_->update();
    }
}

void CControlUI::SetBkColor(quint32 argb) {
    look_.bkColor = argb;
    ApplyLook();
}

void CControlUI::SetTextColor(quint32 argb) {
    look_.textColor = argb;
    ApplyLook();
}

void CControlUI::SetBorderColor(quint32 argb) {
    look_.borderColor = argb;
    // A colour alone would show nothing at width 0, so setting one also turns on a one-pixel
    // border.
    if (look_.borderSize == 0) {
        look_.borderSize = 1;
    }
    ApplyLook();
}

void CControlUI::SetFixedWidth(int width) {
    // Negative sizes become 0, which means no fixed size.
    fixedWidth_ = qMax(0, width);
    UpdateGeometryHint();
}

void CControlUI::SetFixedHeight(int height) {
    fixedHeight_ = qMax(0, height);
    UpdateGeometryHint();
}

void CControlUI::SetPadding(const QMargins& padding) {
    padding_ = padding;
    UpdateGeometryHint();
}

void CControlUI::SetFloat(bool isFloat, const QRect& pos) {
    float_ = isFloat;
    floatPos_ = pos;
    UpdateGeometryHint();
}

void CControlUI::UpdateGeometryHint() {
    if (widget_ == nullptr) {
        return;
    }
    widget_->updateGeometry();
    // Qt ignores updateGeometry() on a hidden widget, so the parent's layout is also invalidated
    // directly; otherwise it could go on using sizes from before the change.
    if (QWidget* parent = widget_->parentWidget();
        parent != nullptr && parent->layout() != nullptr) {
        parent->layout()->invalidate();
    }
}

QRect CControlUI::GetPos() const {
    if (widget_ == nullptr) {
        return {};
    }
    // Measured from the top-level window, so rectangles of controls at different depths can be
    // compared with the same point.
    const QWidget* window = widget_->window();
    return QRect(widget_->mapTo(window, QPoint(0, 0)), widget_->size());
}

bool CControlUI::SetAttribute(const QString& name, const QString& value) {
    // Attribute names match in any case. Most unreadable values fall back to a default instead of
    // being reported, so true means that the name was known, not that the value was good.
    const QString key = name.toLower();
    if (key == u"name") {
        SetName(value);
    } else if (key == u"text") {
        SetText(value);
    } else if (key == u"tooltip") {
        SetToolTip(value);
    } else if (key == u"accessiblename") {
        if (widget_ != nullptr) {
            widget_->setAccessibleName(value);
        }
    } else if (key == u"userdata") {
        SetUserData(value);
    } else if (key == u"width") {
        SetFixedWidth(ParseInt(value).value_or(0));
    } else if (key == u"height") {
        SetFixedHeight(ParseInt(value).value_or(0));
    } else if (key == u"padding") {
        SetPadding(ParseMargins(value).value_or(QMargins()));
    } else if (key == u"float") {
        // "float" and "pos" may come in either order, because each passes on the stored value of
        // the other.
        SetFloat(ParseBool(value).value_or(false), floatPos_);
    } else if (key == u"pos") {
        // Unlike "width" or "padding", an unreadable "pos" leaves the old value in place.
        if (const auto pos = ParseLtrb(value)) {
            SetFloat(float_, *pos);
        }
    } else if (key == u"bkcolor") {
        look_.bkColor = ParseArgb(value);
        ApplyLook();
    } else if (key == u"bordercolor") {
        look_.borderColor = ParseArgb(value);
        // Order matters here: bordersize="0" followed by bordercolor ends with a width of 1, while
        // the reverse order ends with 0.
        if (look_.borderSize == 0) {
            look_.borderSize = 1;
        }
        ApplyLook();
    } else if (key == u"bordersize") {
        look_.borderSize = qMax(0, ParseInt(value).value_or(0));
        ApplyLook();
    } else if (key == u"borderround") {
        look_.borderRound = ParseSize(value).value_or(QSize());
        ApplyLook();
    } else if (key == u"bkimage") {
        look_.bkImage = SkinImage::Load(value);
        ApplyLook();
    } else if (key == u"textcolor") {
        look_.textColor = ParseArgb(value);
        ApplyLook();
    } else if (key == u"disabledtextcolor") {
        look_.disabledTextColor = ParseArgb(value);
        ApplyLook();
    } else if (key == u"font") {
        // With -1, ApplyLook sets no font and the widget keeps the one it has.
        look_.fontId = ParseInt(value).value_or(-1);
        ApplyLook();
    } else if (key == u"align") {
        look_.hAlign = ParseHorizontalAlign(value).value_or(Qt::AlignLeft);
        ApplyLook();
    } else if (key == u"valign") {
        look_.vAlign = ParseVerticalAlign(value).value_or(Qt::AlignVCenter);
        ApplyLook();
    } else if (key == u"textpadding") {
        look_.textPadding = ParseMargins(value).value_or(QMargins());
        ApplyLook();
    } else if (key == u"visible") {
        SetVisible(ParseBool(value).value_or(true));
    } else if (key == u"enabled") {
        SetEnabled(ParseBool(value).value_or(true));
    } else if (key == u"mouse") {
        SetMouseEnabled(ParseBool(value).value_or(true));
    } else if (key == u"menu") {
        SetContextMenuUsed(ParseBool(value).value_or(false));
    } else {
        // Subclasses such as CContainerUI try their own names first and pass the rest here, so
        // false means that no class in the chain knew the name.
        return false;
    }
    return true;
}

CControlUI* CControlUI::FindControl(const QString& name) {
    return name_.compare(name, Qt::CaseInsensitive) == 0 ? this : nullptr;
}

CControlUI* CControlUI::FindControlAt(const QPoint& point) {
    // isHidden() tells nothing about hidden ancestors; a search from the root does not need it to,
    // since it stops at a hidden container before reaching the children.
    if (widget_ == nullptr || widget_->isHidden() || !GetPos().contains(point)) {
        return nullptr;
    }
    return this;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    // Also runs when the new manager is null, so a detached control does not stay registered with
    // its former manager.
    if (manager_ != nullptr && manager_ != manager) {
        manager_->ForgetControl(this);
    }
    manager_ = manager;
    parent_ = parent;
    // Font ids can be resolved only through a manager, so a look set before the control joined has
    // to be applied again now.
    ApplyLook();
}

bool CControlUI::OnWidgetEvent(QWidget* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        // Events of inner widgets arrive here too; this test keeps focus moves inside a composite
        // control from being reported as the control's own.
        if (watched == widget_) {
            Notify(QStringLiteral("setfocus"));
        }
        break;
    case QEvent::FocusOut:
        if (watched == widget_) {
            Notify(QStringLiteral("killfocus"));
        }
        break;
    case QEvent::MouseButtonRelease:
        if (contextMenu_ && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            Notify(QStringLiteral("menu"));
        }
        break;
    default:
        break;
    }
    // False lets the widget go on to handle the event itself, so notifications do not replace Qt's
    // normal behaviour.
    return false;
}

void CControlUI::Notify(const QString& type, quintptr wParam, qintptr lParam) {
    if (manager_ != nullptr) {
        manager_->SendNotify(this, type, wParam, lParam);
    }
}

void CControlUI::NotifyAt(const QString& type, const QPoint& clientPoint) {
    if (manager_ != nullptr) {
        Notification msg;
        msg.type = type;
        msg.sender = this;
        manager_->SendNotifyAt(msg, clientPoint);
    }
}

void CControlUI::ApplyLook() {
    if (widget_ == nullptr) {
        return;
    }
    // Before the control has a manager the id is merely stored; SetManager calls ApplyLook again
    // once fonts can be looked up.
    if (manager_ != nullptr && look_.fontId >= 0) {
        widget_->setFont(manager_->GetFont(look_.fontId));
    }
    widget_->update();
}

void CControlUI::HookWidget(QWidget* widget) {
    ControlInputHook* hook = ControlInputHook::Instance();
    widget->installEventFilter(hook);
    // Reaches just the children that exist now. Hooking the same widget again is harmless, as Qt
    // keeps a single entry per filter object.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->installEventFilter(hook);
    }
}

void KeepEnabledState(QStyleOption& option, const CControlUI& control) {
    // The option comes from a widget that may be disabled merely because the control is switched
    // off. A control that looks disabled keeps its option unchanged.
    if (control.LooksEnabled()) {
        option.state |= QStyle::State_Enabled;
        option.palette.setCurrentColorGroup(QPalette::Active);
    }
}

bool IsFrom(const Notification& msg, const char* name) {
    return msg.sender != nullptr &&
           msg.sender->GetName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// The back pointer stays valid because the control owns this panel and deletes it in its
// destructor.
SkinPanel::SkinPanel(CControlUI* control) : control_(control) {}

void SkinPanel::paintEvent(QPaintEvent*) {
    // Painting nothing lets the parent's background show through.
    if (!control_->Look().HasBackground()) {
        return;
    }
    QPainter painter(this);
    PaintBackground(painter, rect(), control_->Look());
}

} // namespace nimbra::ui
