/*
 * Puts Qt's one-line and multi-line editors behind the skin's control interface. Text set by the
 * program and text changed by the user are told apart by a flag held up for the length of each
 * programmatic change, since both kinds raise the widget's change signal. Skin attributes arrive
 * as strings and are parsed here, with unreadable values falling back to a default. Anything not
 * handled goes on to the base control, and looks are applied as a style sheet.
 */
#include "EditUI.h"

#include "ScrollViewAccessible.h"
#include "SkinValues.h"

#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextEdit>

namespace nimbra::ui {

CEditUI::CEditUI() : CControlUI(new QLineEdit()) {
    QObject::connect(Edit(), &QLineEdit::textEdited, Edit(),
                     [this] { Notify(QStringLiteral("textchanged")); });
    // Qt's accessible text actions change even a disabled line edit's text; a change that
    // reaches the edit while it is not live is taken back.
    QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this](const QString& text) {
        // A change counts when SetText makes it or the control is live. Otherwise, with "ab"
        // stored and "x" arriving, the setText below raises this signal again, the flag lets it
        // through, and "ab" is stored once more.
        if (settingText_ || IsLive()) {
            liveText_ = text;
        } else if (text != liveText_) {
            QScopedValueRollback guard(settingText_, true);
            Edit()->setText(liveText_);
        }
    });
}

QLineEdit* CEditUI::Edit() const {
    return static_cast<QLineEdit*>(GetWidget());
}

QString CEditUI::GetClass() const {
    return QStringLiteral("EditUI");
}

QString CEditUI::GetText() const {
    return Edit()->text();
}

void CEditUI::SetText(const QString& text) {
    QScopedValueRollback guard(settingText_, true);
    Edit()->setText(text);
}

void CEditUI::SetMaxChar(int count) {
    // Zero and negative counts mean the default limit of QLineEdit, which is also where an
    // unreadable "maxchar" ends up.
    Edit()->setMaxLength(count > 0 ? count : 32767);
}

int CEditUI::GetMaxChar() const {
    return Edit()->maxLength();
}

void CEditUI::SetReadOnly(bool readOnly) {
    Edit()->setReadOnly(readOnly);
}

bool CEditUI::IsReadOnly() const {
    return Edit()->isReadOnly();
}

void CEditUI::SetPasswordMode(bool password) {
    Edit()->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

bool CEditUI::IsPasswordMode() const {
    return Edit()->echoMode() == QLineEdit::Password;
}

bool CEditUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    if (key == u"maxchar") {
        SetMaxChar(ParseInt(value).value_or(0));
    } else if (key == u"readonly") {
        SetReadOnly(ParseBool(value).value_or(false));
    } else if (key == u"password") {
        SetPasswordMode(ParseBool(value).value_or(false));
    } else if (key == u"align") {
        // The base control goes first because the next line reads the alignment from look_. The
        // text stays vertically centred whatever the value is.
        CControlUI::SetAttribute(name, value);
        Edit()->setAlignment(look_.hAlign | Qt::AlignVCenter);
    } else {
        return CControlUI::SetAttribute(name, value);
    }
    return true;
}

void CEditUI::ApplyLook() {
    CControlUI::ApplyLook();
    Edit()->setStyleSheet(StyleSheetFor("QLineEdit", look_));
}

CRichEditUI::CRichEditUI() : CControlUI(new QTextEdit()) {
    Editor()->setAcceptRichText(false);
    QObject::connect(Editor(), &QTextEdit::textChanged, Editor(), [this] {
        // QTextEdit has no signal for user edits alone, so the flag has to filter out SetText and
        // AppendText.
        if (!settingText_) {
            Notify(QStringLiteral("textchanged"));
        }
    });
}

QTextEdit* CRichEditUI::Editor() const {
    return static_cast<QTextEdit*>(GetWidget());
}

QString CRichEditUI::GetClass() const {
    return QStringLiteral("RichEditUI");
}

QString CRichEditUI::GetText() const {
    return Editor()->toPlainText();
}

void CRichEditUI::SetText(const QString& text) {
    QScopedValueRollback guard(settingText_, true);
    Editor()->setPlainText(text);
}

void CRichEditUI::AppendText(const QString& text) {
    QScopedValueRollback guard(settingText_, true);
    QTextDocument* document = Editor()->document();
    // Switching the history off also empties it, so edits made before an append can no longer be
    // undone.
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    // The reader's place stays where it was: text inserted at the caret would carry the caret,
    // and the view with it, to the end.
    const int caret = Editor()->textCursor().position();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    document->setUndoRedoEnabled(undo);
    // A fresh cursor has no selection, so a selection held before the append shrinks to its caret.
    // A caret at 5 in a five-character text is pushed to 8 by three new characters and set back to
    // 5 here.
    QTextCursor kept(document);
    kept.setPosition(caret);
    Editor()->setTextCursor(kept);
}

void CRichEditUI::SetReadOnly(bool readOnly) {
    Editor()->setReadOnly(readOnly);
}

bool CRichEditUI::IsReadOnly() const {
    return Editor()->isReadOnly();
}

bool CRichEditUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare(u"readonly", Qt::CaseInsensitive) == 0) {
        SetReadOnly(ParseBool(value).value_or(false));
        return true;
    }
    if (name.compare(u"accessiblename", Qt::CaseInsensitive) == 0) {
        // No return here: the base control must see the name as well.
        NameScrollViewParts(Editor(), value);
    }
    return CControlUI::SetAttribute(name, value);
}

void CRichEditUI::ApplyLook() {
    CControlUI::ApplyLook();
    Editor()->setStyleSheet(StyleSheetFor("QTextEdit", look_));
}

} // namespace nimbra::ui
