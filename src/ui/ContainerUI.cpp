/*
 * Keeps child controls in two places that have to agree: items_ owns the controls and layout_
 * places their widgets. Adding puts a child into both and then gives it its manager and parent;
 * removing takes the widget out of the layout before the child is deleted. Searches by name or
 * point try the container itself first, then go down into the children.
 */
#include "ContainerUI.h"

#include "SkinLayout.h"
#include "SkinValues.h"

namespace nimbra::ui {
namespace {

// Takes a plain number because Direction is a protected member of CContainerUI, out of reach here.
// Vertical is 0 and Horizontal 1; Stack, which is 2, takes the default branch.
SkinLayout::Direction ToLayoutDirection(int direction) {
    switch (direction) {
    case 0:
        return SkinLayout::Direction::Vertical;
    case 1:
        return SkinLayout::Direction::Horizontal;
    default:
        return SkinLayout::Direction::Stack;
    }
}

} // namespace

CContainerUI::CContainerUI() : CContainerUI(Direction::Stack) {}

// The base constructor has already made the panel, so GetWidget() has a widget to give the layout.
CContainerUI::CContainerUI(Direction direction)
    : layout_(new SkinLayout(ToLayoutDirection(static_cast<int>(direction)), GetWidget())) {}

CContainerUI::~CContainerUI() {
    // Children go first, while the container's widget still holds theirs.
    RemoveAll();
}

QString CContainerUI::GetClass() const {
    return QStringLiteral("ContainerUI");
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    return items_.At(index);
}

int CContainerUI::GetItemIndex(const CControlUI* control) const {
    return items_.IndexOf(control);
}

int CContainerUI::GetCount() const {
    return items_.Count();
}

bool CContainerUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index) {
    // Refusal comes before anything is stored, so after false the caller still owns the control.
    if (control == nullptr || !items_.CanInsertAt(index)) {
        return false;
    }
    items_.InsertAt(index, control);
    if (QWidget* widget = control->GetWidget()) {
        layout_->insertWidget(index, widget);
        // A child hidden before it joined, for example by its skin attributes, must stay hidden
        // once its widget is in the layout.
        if (!control->IsVisible()) {
            widget->hide();
        }
    }
    control->SetManager(GetManager(), this);
    return true;
}

bool CContainerUI::Remove(CControlUI* control) {
    return RemoveAt(GetItemIndex(control));
}

bool CContainerUI::RemoveAt(int index) {
    if (!items_.InRange(index)) {
        return false;
    }
    // Held until the function returns, so the widget leaves the layout before the control's
    // destructor deletes it.
    const std::unique_ptr<CControlUI> control = items_.TakeAt(index);
    if (QWidget* widget = control->GetWidget()) {
        layout_->removeWidget(widget);
    }
    return true;
}

void CContainerUI::RemoveAll() {
    while (items_.Count() > 0) {
        RemoveAt(GetCount() - 1);
    }
}

void CContainerUI::SetInset(const QMargins& inset) {
    layout_->setContentsMargins(inset);
}

void CContainerUI::SetChildPadding(int padding) {
    layout_->setChildSpacing(padding);
    layout_->invalidate();
}

bool CContainerUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    if (key == u"inset") {
        SetInset(ParseMargins(value).value_or(QMargins()));
        return true;
    }
    if (key == u"childpadding") {
        SetChildPadding(ParseInt(value).value_or(0));
        return true;
    }
    return CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::FindControl(const QString& name) {
    if (CControlUI* self = CControlUI::FindControl(name)) {
        return self;
    }
    return items_.Find(name);
}

CControlUI* CContainerUI::FindControlAt(const QPoint& point) {
    // A point outside the container, or in a hidden one, ends the search, so children are not
    // found beyond their container's rectangle.
    if (CControlUI::FindControlAt(point) == nullptr) {
        return nullptr;
    }
    // Later children are painted above earlier ones.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (CControlUI* found = (*it)->FindControlAt(point)) {
            return found;
        }
    }
    return this;
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    items_.SetManager(manager, this);
}

CVerticalLayoutUI::CVerticalLayoutUI() : CContainerUI(Direction::Vertical) {}

QString CVerticalLayoutUI::GetClass() const {
    return QStringLiteral("VerticalLayoutUI");
}

CHorizontalLayoutUI::CHorizontalLayoutUI() : CContainerUI(Direction::Horizontal) {}

QString CHorizontalLayoutUI::GetClass() const {
    return QStringLiteral("HorizontalLayoutUI");
}

} // namespace nimbra::ui
