#pragma once

#include "ControlUI.h"

namespace nimbra::ui {

// A line of text on the skin's background ("Label"). "Text" is the same for longer texts:
// it wraps them over several lines.
class CLabelUI : public CControlUI {
public:
    CLabelUI();
    QString GetClass() const override;
    QString GetText() const override;
    void SetText(const QString& text) override;
    bool SetAttribute(const QString& name, const QString& value) override;

private:
    QString text_;
};

class CTextUI : public CLabelUI {
public:
    CTextUI();
    QString GetClass() const override;
};

} // namespace nimbra::ui
