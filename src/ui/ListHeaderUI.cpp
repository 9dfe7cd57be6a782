/*
 * Holds the column headings of a list as plain data and tells the list about each change. The
 * items have no widgets; CListUI::HeaderChanged reads their texts, widths and count and brings the
 * real header view up to date. A heading finds its list through its parent header, so changes made
 * before the heading is in a header, or the header in a list, are only stored.
 */
#include "ListHeaderUI.h"

#include "ListUI.h"

namespace nimbra::ui {

CListHeaderItemUI::CListHeaderItemUI() : CControlUI(static_cast<QWidget*>(nullptr)) {}

QString CListHeaderItemUI::GetClass() const {
    return QStringLiteral("ListHeaderItemUI");
}

namespace {
CListUI* ListOfHeaderItem(const CControlUI* item) {
    auto* header = dynamic_cast<CListHeaderUI*>(item->GetParent());
    return header != nullptr ? header->GetList() : nullptr;
}
} // namespace

void CListHeaderItemUI::SetText(const QString& text) {
    text_ = text;
    if (CListUI* list = ListOfHeaderItem(this)) {
        list->HeaderChanged();
    }
}

bool CListHeaderItemUI::SetAttribute(const QString& name, const QString& value) {
    const bool known = CControlUI::SetAttribute(name, value);
    // The refresh comes after the base has stored the value, since HeaderChanged reads the item's
    // fixed width.
    if (CListUI* list = ListOfHeaderItem(this)) {
        list->HeaderChanged();
    }
    return known;
}

void CListHeaderItemUI::Clicked() {
    Notify(QStringLiteral("headerclick"));
}

CListHeaderUI::CListHeaderUI() : CControlUI(static_cast<QWidget*>(nullptr)) {}

CListHeaderUI::~CListHeaderUI() = default;

QString CListHeaderUI::GetClass() const {
    return QStringLiteral("ListHeaderUI");
}

CControlUI* CListHeaderUI::GetItemAt(int index) const {
    return items_.At(index);
}

int CListHeaderUI::GetItemIndex(const CControlUI* control) const {
    return items_.IndexOf(control);
}

int CListHeaderUI::GetCount() const {
    return items_.Count();
}

bool CListHeaderUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

bool CListHeaderUI::AddAt(CControlUI* control, int index) {
    // Only heading items get in, which CListUI::ClickHeader relies on for its cast. On false
    // nothing was inserted.
    auto* item = dynamic_cast<CListHeaderItemUI*>(control);
    if (item == nullptr || !items_.CanInsertAt(index)) {
        return false;
    }
    items_.InsertAt(index, item);
    // This makes the header the item's parent, the link ListOfHeaderItem follows.
    item->SetManager(GetManager(), this);
    if (list_ != nullptr) {
        list_->HeaderChanged();
    }
    return true;
}

bool CListHeaderUI::Remove(CControlUI* control) {
    return RemoveAt(GetItemIndex(control));
}

bool CListHeaderUI::RemoveAt(int index) {
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    items_.TakeAt(index);
    // Reported after the item is gone, so that the list counts the columns that remain.
    if (list_ != nullptr) {
        list_->HeaderChanged();
    }
    return true;
}

void CListHeaderUI::RemoveAll() {
    items_.Clear();
    if (list_ != nullptr) {
        list_->HeaderChanged();
    }
}

void CListHeaderUI::SetVisible(bool visible) {
    visible_ = visible;
    if (list_ != nullptr) {
        list_->HeaderChanged();
    }
}

CControlUI* CListHeaderUI::FindControl(const QString& name) {
    if (CControlUI* self = CControlUI::FindControl(name)) {
        return self;
    }
    return items_.Find(name);
}

void CListHeaderUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    items_.SetManager(manager, this);
}

} // namespace nimbra::ui
