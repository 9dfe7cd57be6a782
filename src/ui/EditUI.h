#pragma once

#include "ControlUI.h"

class QLineEdit;
class QTextEdit;

namespace nimbra::ui {

// A one-line text field. Raises "textchanged" at every change of its text by the user (typing,
// deleting, pasting); `SetText` raises nothing. While the control is not live, only SetText
// changes the text.
class CEditUI : public CControlUI {
public:
    CEditUI();
    QString GetClass() const override;
    QString GetText() const override;
    void SetText(const QString& text) override;
    // The largest number of characters the user can enter.
    void SetMaxChar(int count);
    int GetMaxChar() const;
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    void SetPasswordMode(bool password);
    bool IsPasswordMode() const;
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    void ApplyLook() override;

private:
    QLineEdit* Edit() const;
    bool settingText_ = false;
    QString liveText_; // the text as last set, or changed while the control was live
};

// A multi-line text view with scrolling. Raises "textchanged" when the user edits it.
class CRichEditUI : public CControlUI {
public:
    CRichEditUI();
    QString GetClass() const override;
    QString GetText() const override;
    void SetText(const QString& text) override;
    // Adds `text` at the end, outside the undo history; the caret and the view stay where they
    // were.
    void AppendText(const QString& text);
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const;
    bool SetAttribute(const QString& name, const QString& value) override;

protected:
    void ApplyLook() override;

private:
    QTextEdit* Editor() const;
    bool settingText_ = false;
};

} // namespace nimbra::ui
