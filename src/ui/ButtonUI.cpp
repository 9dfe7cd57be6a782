/*
 * Paints push buttons and options from skin images or in the platform's look, and turns Qt's
 * signals into notifications. SetAttribute loads images into the control; the widget's paintEvent
 * reads them back through its control pointer and paints skinned once a state image or a
 * background is present. An icon alone does not bring that about, so it is also handed to Qt
 * through an icon engine. The widgets keep a plain pointer to their control, which must be valid
 * whenever they paint.
 */
#include "ButtonUI.h"

#include "PaintManagerUI.h"
#include "SkinValues.h"

#include <QIconEngine>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QtMath>

namespace nimbra::ui {
namespace {

// `enabled` is how the control looks: a switched-off button is disabled for Qt but looks enabled.
const SkinImage* StateImage(const ButtonImages& images, const QAbstractButton& button,
                            bool enabled) {
    // The first matching state that has an image wins, and a state without one falls through. A
    // checked option under the mouse with only `selected` and `hot` images shows `selected`; with
    // only `hot` and `normal` it shows `hot`. The result is null when nothing matches and `normal`
    // is missing.
    const bool selected = button.isCheckable() && button.isChecked();
    if (!enabled && images.disabled) {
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

// Where a skinned button draws its icon and its text.
struct IconTextPlacement {
    QRectF icon;
    QRect text;
};

constexpr int kIconTextGap = 6;

// The icon keeps its natural size (16 for an SVG without one), shrunk to fit `area`.
QSizeF IconSize(const SkinImage& icon, const QRect& area) {
    const QSize natural = icon.NaturalSize();
    const QSizeF size = natural.isEmpty() ? QSizeF(16, 16) : QSizeF(natural);
    // Scales down only, keeping the proportions: a 32x32 icon in an area of 100x20 gets the factor
    // 0.625 and becomes 20x20.
    const double fit = qMin(1.0, qMin(area.width() / size.width(), area.height() / size.height()));
    // Padding larger than the button makes the area's width or height negative; the factor then
    // stops at 0 instead of turning the icon inside out.
    return size * qMax(0.0, fit);
}

// An icon alone is centred in the button; with a text it stands left of the text, and the two
// together follow the text's horizontal alignment.
IconTextPlacement PlaceIconAndText(const QRect& area, const QSizeF& iconSize, int textWidth,
                                   Qt::Alignment hAlign) {
    IconTextPlacement place;
    // The text rectangle stays null here; the caller draws text only for a positive width.
    if (textWidth <= 0) {
        place.icon = QRectF(QPointF(area.left() + (area.width() - iconSize.width()) / 2.0,
                                    area.top() + (area.height() - iconSize.height()) / 2.0),
                            iconSize);
        return place;
    }
    // For an area 100 wide starting at 0, a 16 wide icon and a 40 wide text, the total is 62.
    // Centred, the icon starts at 19 and ends at 35, and the text starts at 41 with 59 left for
    // it.
    const double total = iconSize.width() + kIconTextGap + textWidth;
    double left = area.left();
    if (hAlign & Qt::AlignHCenter) {
        left += (area.width() - total) / 2.0;
    } else if (hAlign & Qt::AlignRight) {
        left += area.width() - total;
    }
    // When icon and text are wider than the area, centring or right alignment would push the icon
    // out on the left. It is held at the left edge, and the text gets what remains.
    left = qMax(left, static_cast<double>(area.left()));
    place.icon =
        QRectF(QPointF(left, area.top() + (area.height() - iconSize.height()) / 2.0), iconSize);
    const int textLeft = qCeil(place.icon.right()) + kIconTextGap;
    // QRect::right() is the last pixel inside, hence the 1 added to reach the edge;
    // QRectF::right() above is already the edge.
    place.text = QRect(textLeft, area.top(), qMax(0, area.right() + 1 - textLeft), area.height());
    return place;
}

// Draws a skinned button: background, state image, focus ring, icon, then the text.
void PaintSkinnedButton(QAbstractButton& button, const CButtonUI& control) {
    QPainter painter(&button);
    const SkinLook& look = control.Look();
    const bool enabled = control.LooksEnabled();
    PaintBackground(painter, button.rect(), look);
    if (const SkinImage* image = StateImage(control.Images(), button, enabled)) {
        image->Paint(painter, QRectF(button.rect()));
    }
    // The ring stands in for a missing `focused` image and is drawn after the state image, which
    // would otherwise cover it.
    if (button.hasFocus() && !control.Images().focused) {
        PaintFocusRing(painter, button.rect(), look.borderRound, control.FocusRingColor());
    }
    const QColor fallback = button.palette().color(QPalette::ButtonText);
    const SkinImage* icon = control.Images().icon.get();
    if (icon == nullptr) {
        PaintText(painter, button.rect(), look, button.text(), enabled, fallback);
        return;
    }
    const QRect area = button.rect().marginsRemoved(look.textPadding);
    const int textWidth =
        button.text().isEmpty() ? 0 : button.fontMetrics().horizontalAdvance(button.text());
    const IconTextPlacement place =
        PlaceIconAndText(area, IconSize(*icon, area), textWidth, look.hAlign);
    painter.save();
    // Only the icon is faded here; the restore below ends the fading before the text, since
    // PaintText is told about `enabled` itself.
    if (!enabled) {
        painter.setOpacity(0.5);
    }
    icon->Paint(painter, place.icon);
    painter.restore();
    if (textWidth > 0) {
        // The padding is already taken off `area` and the alignment was used up in placing the
        // pair, so the copied look carries neither; applying them again would move the text away
        // from its icon.
        SkinLook textLook = look;
        textLook.hAlign = Qt::AlignLeft;
        textLook.textPadding = QMargins();
        PaintText(painter, place.text, textLook, button.text(), enabled, fallback);
    }
}

// Gives a skin image to Qt's icon machinery, so that a button with the platform's look shows it;
// pixmaps are rendered at the size asked for, which is in device pixels on scaled screens.
class SkinIconEngine : public QIconEngine {
public:
    explicit SkinIconEngine(std::shared_ptr<SkinImage> image) : image_(std::move(image)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        if (mode == QIcon::Disabled) {
            // Multiplied rather than set, so that an opacity the caller has already given the
            // painter still counts.
            painter->setOpacity(painter->opacity() * 0.5);
        }
        image_->Paint(*painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is cleared before the icon is painted over
        // it.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        // The painter must let go of the image before the image is moved into the pixmap.
        painter.end();
        return QPixmap::fromImage(std::move(image));
    }

    // Any size asked for is granted, because the image is painted afresh for it rather than picked
    // from stored pixmaps.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine* clone() const override { return new SkinIconEngine(image_); }

private:
    std::shared_ptr<SkinImage> image_;
};

class ButtonWidget : public QPushButton {
public:
    explicit ButtonWidget(CButtonUI* control) : control_(control) {
        // In a dialog Qt makes push buttons auto-default, and Return could then press one that
        // does not have the focus.
        setAutoDefault(false);
        // Hover images need a repaint when the mouse comes and goes.
        setAttribute(Qt::WA_Hover);
    }

    // Whether the click being reported comes from the mouse (released over the button).
    bool ClickedByMouse() const { return releasingMouse_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt emits clicked from inside the base handler, so the flag is set exactly while the
        // click handler asks ClickedByMouse(), and is put back on return.
        QScopedValueRollback releasing(releasingMouse_, true);
        QPushButton::mouseReleaseEvent(event);
    }

    // Return and Enter press the focused button as Space does; no button is a default button.
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter on the number pad carries KeypadModifier, which is masked out; with Ctrl, Shift or
        // Alt held the key goes on to Qt. click() runs outside mouseReleaseEvent, so the press is
        // reported as a keyboard click.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        if (control_->Images().Any() || control_->Look().HasBackground()) {
            PaintSkinnedButton(*this, *control_);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        KeepEnabledState(option, *control_);
        painter.drawControl(QStyle::CE_PushButton, option);
    }

private:
    CButtonUI* control_;
    bool releasingMouse_ = false;
};

class OptionWidget : public QAbstractButton {
public:
    explicit OptionWidget(COptionUI* control) : control_(control) {
        setCheckable(true);
        // Qt's auto-exclusion would tie together all options of one parent; groups are formed by
        // name through the manager instead.
        setAutoExclusive(false);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        const int spacing = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
        // With an indicator of 16, a spacing of 6 and a text of 50x14 the hint is 76x20: the parts
        // side by side, the taller one's height, and 4 extra each way.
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
        KeepEnabledState(option, *control_);
        option.text = text();
        option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
        if (isDown()) {
            option.state |= QStyle::State_Sunken;
        }
        // The group is read at each painting, so a change of group turns a check box into a radio
        // button with the next repaint.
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

// The widget is made before the base class is constructed, so its constructor may only store the
// pointer to the control and not call through it.
CButtonUI::CButtonUI(QAbstractButton* button)
    : CControlUI(button != nullptr ? button : new ButtonWidget(this)) {
    // The button is also the connection's context, so the connection ends with the widget.
    QObject::connect(Button(), &QAbstractButton::clicked, Button(), [this] {
        // A click from the keyboard or an accessible action has no mouse point of its own: it
        // is reported at the button's bottom-left corner, where a menu it opens belongs.
        const auto* widget = dynamic_cast<const ButtonWidget*>(Button());
        // The cast fails for an option's widget, so options report every click through Notify. The
        // added point makes up for QRect's inclusive bottom: a button at y 10 and 20 high has its
        // bottom at 29, and the point lies at 30.
        if (widget != nullptr && !widget->ClickedByMouse()) {
            NotifyAt(QStringLiteral("click"), GetPos().bottomLeft() + QPoint(0, 1));
        } else {
            Notify(QStringLiteral("click"));
        }
    });
}

QAbstractButton* CButtonUI::Button() const {
    // The cast holds because both constructors give the base class a QAbstractButton.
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
        // Must follow setText, since the choice of name depends on the button's current text.
        UpdateAccessibleName();
        UpdateGeometryHint();
    }
}

void CButtonUI::ApplyLook() {
    CControlUI::ApplyLook();
    if (Button() != nullptr && look_.textColor) {
        QPalette palette = Button()->palette();
        // PaintSkinnedButton takes ButtonText as its fallback text colour; Qt's common style draws
        // check box and radio labels in WindowText.
        palette.setColor(QPalette::ButtonText, ArgbToColor(*look_.textColor));
        palette.setColor(QPalette::WindowText, ArgbToColor(*look_.textColor));
        Button()->setPalette(palette);
    }
}

bool CButtonUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    // Image names only choose a slot, so loading and repainting are written once below; a name
    // that matches nothing leaves it null and goes to the base class.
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
    } else if (key == u"focusbordercolor") {
        // A value that does not parse keeps the colour set before, yet the attribute still counts
        // as handled.
        if (const auto color = ParseArgb(value)) {
            focusRingColor_ = *color;
        }
        NeedUpdate();
        return true;
    }
    if (slot == nullptr) {
        return CControlUI::SetAttribute(name, value);
    }
    *slot = SkinImage::Load(value);
    if (slot == &images_.icon) {
        ShowIcon();
    }
    NeedUpdate();
    return true;
}

void CButtonUI::ShowIcon() {
    if (Button() == nullptr) {
        return;
    }
    if (images_.icon == nullptr) {
        Button()->setIcon(QIcon());
        return;
    }
    // Qt draws this icon only for the platform look; skinned painting draws the image itself.
    Button()->setIcon(QIcon(new SkinIconEngine(images_.icon)));
    const QSize natural = images_.icon->NaturalSize();
    Button()->setIconSize(natural.isEmpty() ? QSize(16, 16) : natural);
    UpdateGeometryHint();
}

void CButtonUI::UpdateAccessibleName() {
    if (Button() != nullptr) {
        // A button without text is named by its tooltip; one with text by the text itself.
        const QString toolTip = GetToolTip();
        if (Button()->text().isEmpty()) {
            Button()->setAccessibleName(toolTip);
        } else if (Button()->accessibleName() == toolTip) {
            // Removes only a name that came from the tooltip: with the tooltip "Save" and no text
            // the name is "Save", and it is cleared once a text is set. A different name given
            // explicitly stays.
            Button()->setAccessibleName(QString());
        }
    }
}

COptionUI::COptionUI() : CButtonUI(new OptionWidget(this)) {
    // The click connection is already made by the base constructor. Qt toggles a button before it
    // emits clicked, so "selectchanged" arrives ahead of "click".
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
    // Qt emits toggled only on a real change, so setting the present state again raises nothing.
    Button()->setChecked(selected);
}

void COptionUI::SetGroup(const QString& group) {
    group_ = group;
    // Without a manager the name is only remembered, and SetManager joins the group later;
    // attributes may thus be set before or after the control is attached.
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
        // A value that does not parse counts as not selected.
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
