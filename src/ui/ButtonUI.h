#pragma once

#include "ControlUI.h"

#include <memory>

class QAbstractButton;

namespace nimbra::ui {

// Images of a button for its states; any of them may be missing.
struct ButtonImages {
    std::shared_ptr<SkinImage> normal;
    std::shared_ptr<SkinImage> hot;
    std::shared_ptr<SkinImage> pushed;
    std::shared_ptr<SkinImage> focused;
    std::shared_ptr<SkinImage> disabled;
    std::shared_ptr<SkinImage> selected;    // options only
    std::shared_ptr<SkinImage> selectedHot; // options only
    std::shared_ptr<SkinImage> icon;
    bool Any() const { return normal || hot || pushed || focused || disabled || selected; }
};

// A push button; raises "click" when pressed and released over it, or activated with the
// keyboard (Space, Return, Enter) or an accessible action; such a click carries the button's
// bottom-left corner as its point, not the mouse's. Without images or colours it has the
// platform's look. An `icon` is drawn centred when the button has no text, otherwise left of the
// text; SVG icons stay sharp at any scale. A skinned button with the keyboard focus and no
// `focusedimage` shows a ring along its edge in `focusbordercolor` (the skins' accent blue by
// default) with a white line inside, so that it shows on any background. A button without text
// is named by its tooltip for screen readers.
class CButtonUI : public CControlUI {
public:
    CButtonUI();
    QString GetClass() const override;
    QString GetText() const override;
    void SetText(const QString& text) override;
    bool SetAttribute(const QString& name, const QString& value) override;
    const ButtonImages& Images() const { return images_; }
    quint32 FocusRingColor() const { return focusRingColor_; }

protected:
    explicit CButtonUI(QAbstractButton* button);
    QAbstractButton* Button() const;
    void ApplyLook() override;

private:
    void ShowIcon();
    void UpdateAccessibleName();

    ButtonImages images_;
    quint32 focusRingColor_ = kDefaultFocusRingColor;
};

// A check box, or with a group name a radio button of that group (one selected at a time in a
// window). Raises "selectchanged" whenever its state changes, by the user or by `Selected`,
// and "click" when the user clicks it.
class COptionUI : public CButtonUI {
public:
    COptionUI();
    QString GetClass() const override;
    bool IsSelected() const;
    void Selected(bool selected);
    QString GetGroup() const { return group_; }
    void SetGroup(const QString& group);
    bool SetAttribute(const QString& name, const QString& value) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;

private:
    QString group_;
};

} // namespace nimbra::ui
