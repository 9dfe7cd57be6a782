/*
 * Keeps a range and a value and pushes them into a Qt progress bar or slider. The setters first
 * restore min_ <= value_ <= max_, then call the virtual ShowRange, which each class writes for its
 * own widget. A slider also reports back: its valueChanged signal updates value_ and raises a
 * notification unless ShowRange caused it.
 */
#include "ProgressUI.h"

#include "SkinValues.h"

#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSlider>

namespace nimbra::ui {

CProgressUI::CProgressUI() : CProgressUI(new QProgressBar()) {
    Bar()->setTextVisible(false);
    ShowRange();
}

// Must not touch the widget through Bar(), which would cast a slider to the wrong type.
CProgressUI::CProgressUI(QWidget* widget) : CControlUI(widget) {}

QProgressBar* CProgressUI::Bar() const {
    return static_cast<QProgressBar*>(GetWidget());
}

QString CProgressUI::GetClass() const {
    return QStringLiteral("ProgressUI");
}

void CProgressUI::SetMinValue(int value) {
    min_ = value;
    // A minimum above the maximum drags it along: from 0..100 with value 30, a minimum of 120
    // gives 120..120 and value 120.
    max_ = qMax(max_, min_);
    value_ = qBound(min_, value_, max_);
    ShowRange();
}

void CProgressUI::SetMaxValue(int value) {
    max_ = value;
    min_ = qMin(min_, max_);
    value_ = qBound(min_, value_, max_);
    ShowRange();
}

int CProgressUI::GetValue() const {
    return WidgetValue();
}

void CProgressUI::SetValue(int value) {
    value_ = qBound(min_, value, max_);
    ShowRange();
}

int CProgressUI::WidgetValue() const {
    return value_;
}

void CProgressUI::ShowRange() {
    Bar()->setOrientation(horizontal_ ? Qt::Horizontal : Qt::Vertical);
    Bar()->setRange(min_, max_);
    Bar()->setValue(value_);
}

bool CProgressUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    if (key == u"min") {
        SetMinValue(ParseInt(value).value_or(0));
    } else if (key == u"max") {
        SetMaxValue(ParseInt(value).value_or(100));
    } else if (key == u"value") {
        SetValue(ParseInt(value).value_or(0));
    } else if (key == u"hor") {
        horizontal_ = ParseBool(value).value_or(true);
        ShowRange();
    } else {
        return CControlUI::SetAttribute(name, value);
    }
    return true;
}

CSliderUI::CSliderUI() : CProgressUI(new QSlider(Qt::Horizontal)) {
    ShowRange();
    QObject::connect(Slider(), &QSlider::valueChanged, Slider(), [this](int value) {
        value_ = value;
        if (!settingValue_) {
            Notify(QStringLiteral("valuechanged"), static_cast<quintptr>(value));
        }
    });
}

QSlider* CSliderUI::Slider() const {
    return static_cast<QSlider*>(GetWidget());
}

QString CSliderUI::GetClass() const {
    return QStringLiteral("SliderUI");
}

void CSliderUI::ShowRange() {
    // setRange and setValue can both emit valueChanged; the guard keeps changes made by code from
    // being notified.
    QScopedValueRollback guard(settingValue_, true);
    Slider()->setOrientation(horizontal_ ? Qt::Horizontal : Qt::Vertical);
    Slider()->setRange(min_, max_);
    Slider()->setValue(value_);
}

int CSliderUI::WidgetValue() const {
    return Slider()->value();
}

bool CSliderUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare(u"step", Qt::CaseInsensitive) == 0) {
        // Unreadable steps and those below 1 become 1; a step of 5 gives a page step of 50.
        const int step = qMax(1, ParseInt(value).value_or(1));
        Slider()->setSingleStep(step);
        Slider()->setPageStep(step * 10);
        return true;
    }
    return CProgressUI::SetAttribute(name, value);
}

} // namespace nimbra::ui
