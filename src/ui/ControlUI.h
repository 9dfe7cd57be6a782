#pragma once

#include "SkinLook.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QStyleOption;

namespace nimbra::ui {

class CPaintManagerUI;
class CContainerUI;

// A control of a skinned window: a Qt widget (or, for list rows and header items, a part of its
// list's widget) with the operations the program calls. A control owns its widget; a container
// owns its child controls; the paint manager owns the root of the tree.
//
// A control reports what the user does to the notifiers of its paint manager; a control that
// is not (yet) attached to a manager reports nothing.
class CControlUI {
public:
    // A plain control: a spacer, or a painted area with the skin's background.
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // The control that owns `widget` or its nearest ancestor with one; null when none.
    static CControlUI* FromWidget(const QWidget* widget);

    // The class name of the skin vocabulary with "UI" appended ("ButtonUI", "ListUI", ...).
    virtual QString GetClass() const;
    // The widget that shows this control; null for parts of another control's widget.
    QWidget* GetWidget() const { return widget_; }

    QString GetName() const { return name_; }
    void SetName(const QString& name);
    CPaintManagerUI* GetManager() const { return manager_; }
    CControlUI* GetParent() const { return parent_; }

    virtual QString GetText() const;
    virtual void SetText(const QString& text);
    QString GetToolTip() const;
    void SetToolTip(const QString& text);
    quintptr GetTag() const { return tag_; }
    void SetTag(quintptr tag) { tag_ = tag; }
    QString GetUserData() const { return userData_; }
    void SetUserData(const QString& data) { userData_ = data; }

    virtual bool IsVisible() const;
    virtual void SetVisible(bool visible);
    // Enabled controls take input; disabled ones are greyed and take none.
    virtual bool IsEnabled() const;
    virtual void SetEnabled(bool enabled);
    // A control switched off here takes no input of any kind (mouse, keys, accessible actions)
    // and raises no notification, but keeps its look and its enabled state; assistive
    // technology reports it as unavailable.
    bool IsMouseEnabled() const { return mouseEnabled_; }
    virtual void SetMouseEnabled(bool enabled);
    // Whether the user can act on the control now: it and every control it is part of are
    // enabled and not switched off. This is the one check every way into a control goes
    // through: its widgets are disabled for Qt (input, focus and accessible actions) unless it
    // is live, and the paint manager drops the notifications of a control that is not.
    bool IsLive() const;
    // Whether the control is drawn as enabled: it and every control it is part of are enabled,
    // switched off or not.
    bool LooksEnabled() const;
    // Whether a right click raises "menu".
    bool IsContextMenuUsed() const { return contextMenu_; }
    void SetContextMenuUsed(bool used) { contextMenu_ = used; }

    virtual void SetFocus();
    virtual bool IsFocused() const;
    // Repaints the control.
    virtual void NeedUpdate();

    // Colours are 32-bit ARGB.
    void SetBkColor(quint32 argb);
    quint32 GetBkColor() const { return look_.bkColor.value_or(0); }
    void SetTextColor(quint32 argb);
    void SetBorderColor(quint32 argb);

    // Fixed sizes in pixels; 0 lets the parent layout share out the space.
    int GetFixedWidth() const { return fixedWidth_; }
    void SetFixedWidth(int width);
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedHeight(int height);
    QMargins GetPadding() const { return padding_; }
    void SetPadding(const QMargins& padding);
    // A floating control is placed at `pos` (relative to its parent) outside the layout flow.
    bool IsFloat() const { return float_; }
    QRect GetFloatPos() const { return floatPos_; }
    void SetFloat(bool isFloat, const QRect& pos);

    // The control's rectangle in the client coordinates of its window.
    virtual QRect GetPos() const;

    // Applies a skin attribute; returns false for a name this class does not know.
    virtual bool SetAttribute(const QString& name, const QString& value);

    const SkinLook& Look() const { return look_; }

    // The first control of this subtree named `name` (without regard to case); null when none.
    virtual CControlUI* FindControl(const QString& name);
    // The deepest visible control of this subtree at `point` (client coordinates of the window).
    virtual CControlUI* FindControlAt(const QPoint& point);

    // Called when the control joins a tree; attaches it (and its children) to `manager`.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent);

protected:
    explicit CControlUI(QWidget* widget);
    // Sends a notification from this control to its manager's notifiers (synchronously).
    void Notify(const QString& type, quintptr wParam = 0, qintptr lParam = 0);
    // The same for input without a mouse position: the notification's point is `clientPoint`
    // (client coordinates of the control's window).
    void NotifyAt(const QString& type, const QPoint& clientPoint);
    // Brings the widget in line with the look after a colour, border or font change.
    virtual void ApplyLook();
    // Installs this control's input hooks on `widget` (focus and context-menu notifications,
    // deafness); controls call it for widgets they create later.
    void HookWidget(QWidget* widget);
    void UpdateGeometryHint();
    // Sees the events of this control's widgets (after deafness has been applied); returns true
    // to consume one. The base raises "setfocus", "killfocus" and "menu".
    virtual bool OnWidgetEvent(QWidget* watched, QEvent* event);

    SkinLook look_;

private:
    friend class ControlInputHook;
    // Brings the widget's Qt state in line with IsLive and LooksEnabled.
    void ApplyInputState();

    QPointer<QWidget> widget_;
    QString name_;
    CPaintManagerUI* manager_ = nullptr;
    CControlUI* parent_ = nullptr;
    quintptr tag_ = 0;
    QString userData_;
    bool mouseEnabled_ = true;
    bool contextMenu_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    QMargins padding_;
    bool float_ = false;
    QRect floatPos_;
    QString text_; // for controls without a text widget
};

// A switched-off control's widget is disabled for Qt. Where the control is drawn in the
// platform's look, this makes `option` (made from the widget) say enabled when the control
// looks enabled, so that its look does not change.
void KeepEnabledState(QStyleOption& option, const CControlUI& control);

// A widget that paints its control's skin background and nothing else: the widget of plain
// controls and containers.
class SkinPanel : public QWidget {
public:
    explicit SkinPanel(CControlUI* control);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CControlUI* control_;
};

} // namespace nimbra::ui
