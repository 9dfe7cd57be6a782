#pragma once

#include "ControlUI.h"

class QProgressBar;
class QSlider;

namespace nimbra::ui {

// A progress bar with a range and a value. Sliders share its operations.
class CProgressUI : public CControlUI {
public:
    CProgressUI();
    QString GetClass() const override;
    int GetMinValue() const { return min_; }
    void SetMinValue(int value);
    int GetMaxValue() const { return max_; }
    void SetMaxValue(int value);
    int GetValue() const;
    // Sets the value (held inside the range); raises no notification.
    void SetValue(int value);
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    explicit CProgressUI(QWidget* widget);
    // Brings the widget in line with range and value.
    virtual void ShowRange();
    virtual int WidgetValue() const;
    bool horizontal_ = true;
    int min_ = 0;
    int max_ = 100;
    int value_ = 0;

private:
    QProgressBar* Bar() const;
};

// A slider the user moves with the mouse or the keyboard; each move raises "valuechanged".
class CSliderUI : public CProgressUI {
public:
    CSliderUI();
    QString GetClass() const override;
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    void ShowRange() override;
    int WidgetValue() const override;

private:
    QSlider* Slider() const;
    bool settingValue_ = false;
};

} // namespace nimbra::ui
