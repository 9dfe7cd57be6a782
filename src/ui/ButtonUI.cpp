#include "ButtonUI.h"

#include "PaintManagerUI.h"
#include "SkinValues.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

namespace nimbra::ui {
namespace {

const SkinImage* StateImage(const ButtonImages& images, const QAbstractButton& button) {
    const bool selected = button.isCheckable() && button.isChecked();
    if (!button.isEnabled() && images.disabled) {
        return images.disabled.get();
    }
    if (button.isDown() && images.pushed) {
        return images.pushed.get();
    }
    if (selected) {
        if (button.underMouse() && images.selectedHot) {
            return images.selectedHot.get();
        }
        if (images.selected) {
            return images.selected.get();
        }
    }
    if (button.underMouse() && images.hot) {
        return images.hot.get();
    }
    if (button.hasFocus() && images.focused) {
        return images.focused.get();
    }
    return images.normal.get();
}

// Draws a skinned button: background, state image, icon, then the text.
void PaintSkinnedButton(QAbstractButton& button, const CButtonUI& control) {
    QPainter painter(&button);
    const SkinLook& look = control.Look();
    PaintBackground(painter, button.rect(), look);
    if (const SkinImage* image = StateImage(control.Images(), button)) {
        image->Paint(painter, QRectF(button.rect()));
    }
    QRect textArea = button.rect();
    if (control.Images().icon) {
        const int side = qMin(button.height() - 4, 24);
        const QRect iconRect(look.textPadding.left() + 2, (button.height() - side) / 2, side, side);
        control.Images().icon->Paint(painter, QRectF(iconRect));
        textArea.setLeft(iconRect.right() + 4);
    }
    PaintText(painter, textArea, look, button.text(), button.isEnabled(),
              button.palette().color(QPalette::ButtonText));
}

class ButtonWidget : public QPushButton {
public:
    explicit ButtonWidget(CButtonUI* control) : control_(control) { setAutoDefault(false); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (control_->Images().Any() || control_->Look().HasBackground()) {
            PaintSkinnedButton(*this, *control_);
        } else {
            QPushButton::paintEvent(event);
        }
    }

private:
    CButtonUI* control_;
};

class OptionWidget : public QAbstractButton {
public:
    explicit OptionWidget(COptionUI* control) : control_(control) {
        setCheckable(true);
        setAutoExclusive(false);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
        return {indicator + spacing + text.width() + 4, qMax(indicator, text.height()) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (control_->Images().Any() || control_->Look().HasBackground()) {
            PaintSkinnedButton(*this, *control_);
            return;
        }
        QPainter painter(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
        if (isDown()) {
            option.state |= QStyle::State_Sunken;
        }
        const bool radio = !control_->GetGroup().isEmpty();
        style()->drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, &option,
                             &painter, this);
    }

    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    COptionUI* control_;
};

} // namespace

CButtonUI::CButtonUI() : CButtonUI(nullptr) {}

CButtonUI::CButtonUI(QAbstractButton* button)
    : CControlUI(button != nullptr ? button : new ButtonWidget(this)) {
    QObject::connect(Button(), &QAbstractButton::clicked, Button(),
                     [this] { Notify(QStringLiteral("click")); });
}

QAbstractButton* CButtonUI::Button() const {
    return static_cast<QAbstractButton*>(GetWidget());
}

QString CButtonUI::GetClass() const {
    return QStringLiteral("ButtonUI");
}

QString CButtonUI::GetText() const {
    return Button() != nullptr ? Button()->text() : QString();
}

void CButtonUI::SetText(const QString& text) {
    if (Button() != nullptr) {
        Button()->setText(text);
        UpdateGeometryHint();
    }
}

void CButtonUI::ApplyLook() {
    CControlUI::ApplyLook();
    if (Button() != nullptr && look_.textColor) {
        QPalette palette = Button()->palette();
        palette.setColor(QPalette::ButtonText, ArgbToColor(*look_.textColor));
        palette.setColor(QPalette::WindowText, ArgbToColor(*look_.textColor));
        Button()->setPalette(palette);
    }
}

bool CButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    std::shared_ptr<SkinImage>* slot = nullptr;
    if (key == u"normalimage") {
        slot = &images_.normal;
    } else if (key == u"hotimage") {
        slot = &images_.hot;
    } else if (key == u"pushedimage") {
        slot = &images_.pushed;
    } else if (key == u"focusedimage") {
        slot = &images_.focused;
    } else if (key == u"disabledimage") {
        slot = &images_.disabled;
    } else if (key == u"selectedimage") {
        slot = &images_.selected;
    } else if (key == u"selectedhotimage") {
        slot = &images_.selectedHot;
    } else if (key == u"icon") {
        slot = &images_.icon;
    }
    if (slot == nullptr) {
        return CControlUI::SetAttribute(name, value);
    }
    *slot = SkinImage::Load(value);
    NeedUpdate();
    return true;
}

COptionUI::COptionUI() : CButtonUI(new OptionWidget(this)) {
    QObject::connect(Button(), &QAbstractButton::toggled, Button(),
                     [this] { Notify(QStringLiteral("selectchanged")); });
}

QString COptionUI::GetClass() const {
    return QStringLiteral("OptionUI");
}

bool COptionUI::IsSelected() const {
    return Button()->isChecked();
}

void COptionUI::Selected(bool selected) {
    Button()->setChecked(selected);
}

void COptionUI::SetGroup(const QString& group) {
    group_ = group;
    if (GetManager() != nullptr) {
        GetManager()->JoinOptionGroup(Button(), group_);
    }
    NeedUpdate();
}

bool COptionUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    if (key == u"group") {
        SetGroup(value);
        return true;
    }
    if (key == u"selected") {
        Selected(ParseBool(value).value_or(false));
        return true;
    }
    return CButtonUI::SetAttribute(name, value);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CButtonUI::SetManager(manager, parent);
    if (manager != nullptr && !group_.isEmpty()) {
        manager->JoinOptionGroup(Button(), group_);
    }
}

} // namespace nimbra::ui
