/*
 * Keeps the texts, visibility and initial selection of a row that has no widget, and reports
 * changes to the owner that shows it. Position and selection are not stored here but asked of the
 * owner each time, so a row without an owner has index -1 and is never selected. Setters store
 * first and then call ElementChanged, because the owner may read the new value at once.
 */
#include "ListElementUI.h"

#include "Notification.h"
#include "SkinValues.h"

namespace nimbra::ui {

CListElementUI::CListElementUI() : CControlUI(static_cast<QWidget*>(nullptr)) {}

QString CListElementUI::GetClass() const {
    return QStringLiteral("ListElementUI");
}

int CListElementUI::GetIndex() const {
    return owner_ != nullptr ? owner_->GetItemIndex(this) : -1;
}

bool CListElementUI::IsSelected() const {
    // The last test matters when nothing is selected: the owner's -1 would otherwise equal the -1
    // of a row it does not hold.
    return owner_ != nullptr && owner_->GetCurSel() == GetIndex() && GetIndex() >= 0;
}

bool CListElementUI::Select(bool takeFocus) {
    return owner_ != nullptr && owner_->SelectItem(GetIndex(), takeFocus);
}

QString CListElementUI::GetCellText(int, int column) {
    return column == 0 ? text_ : QString();
}

QString CListElementUI::GetText() const {
    return text_;
}

void CListElementUI::SetText(const QString& text) {
    text_ = text;
    if (owner_ != nullptr) {
        owner_->ElementChanged(this);
    }
}

void CListElementUI::SetVisible(bool visible) {
    visible_ = visible;
    if (owner_ != nullptr) {
        owner_->ElementChanged(this);
    }
}

bool CListElementUI::SetAttribute(const QString& name, const QString& value) {
    if (name.compare(u"selected", Qt::CaseInsensitive) == 0) {
        initiallySelected_ = ParseBool(value).value_or(false);
        return true;
    }
    return CControlUI::SetAttribute(name, value);
}

QString CListTextElementUI::GetClass() const {
    return QStringLiteral("ListTextElementUI");
}

QString CListTextElementUI::GetCellText(int index, int column) {
    if (GetOwner() != nullptr && GetOwner()->GetTextCallback() != nullptr) {
        return GetOwner()->GetTextCallback()->GetCellText(this, index, column);
    }
    return GetText(column);
}

QString CListTextElementUI::GetText(int column) const {
    return column >= 0 && column < texts_.size() ? texts_.at(column) : QString();
}

void CListTextElementUI::SetText(int column, const QString& text) {
    if (column < 0) {
        return;
    }
    // Skipped columns are filled with empty texts: setting column 3 on a new row makes four
    // entries.
    while (texts_.size() <= column) {
        texts_.append(QString());
    }
    texts_[column] = text;
    if (column == 0) {
        // Column 0 is also the row's own text, so the base stores it too and tells the owner.
        CListElementUI::SetText(text);
    } else if (GetOwner() != nullptr) {
        GetOwner()->ElementChanged(this);
    }
}

QString CListLabelElementUI::GetClass() const {
    return QStringLiteral("ListLabelElementUI");
}

} // namespace nimbra::ui
