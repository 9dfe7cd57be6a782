/*
 * Presents a list's view to screen readers as a popup menu whose children are the list's rows.
 * MarkAsMenu hands over the view with a property name and a factory, and the factory answers only
 * for views on which that property is true. The menu object makes a row object when child() is
 * first asked for it and keeps its id for later calls. A row object holds a row number and looks
 * the list up afresh on each call, so its text, state and rectangle are as current as the list
 * itself.
 */
#include "MenuAccessible.h"

#include "AccessibleParts.h"
#include "ListUI.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace nimbra::ui {
namespace {

const char* const kMenuProperty = "nimbraMenu";

// Null when the view is null, has no control, or belongs to a control that is not a list. Callers
// check the result on every call rather than keep it.
CListUI* ListOf(const QAbstractItemView* view) {
    return view != nullptr ? dynamic_cast<CListUI*>(CControlUI::FromWidget(view)) : nullptr;
}

// One row of a menu list.
class MenuItemAccessible : public ViewPartAccessible, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QAbstractItemView* view, int row) : ViewPartAccessible(view), row_(row) {}

    // An item stands for a position, not for a particular element: once row 2 is removed, the item
    // for row 2 describes the row that moved up. It is valid while the list has an element there.
    bool isValid() const override { return Element() != nullptr; }

    QString text(QAccessible::Text t) const override {
        const CControlUI* element = Element();
        return t == QAccessible::Name && element != nullptr ? element->GetText() : QString();
    }
    QRect rect() const override {
        const CListUI* list = ListOf(view_);
        return list != nullptr ? list->RowScreenRect(row_) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        const CListUI* list = ListOf(view_);
        const CControlUI* element = Element();
        if (list == nullptr || element == nullptr) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.invisible = !element->IsVisible() || !view_->isVisible();
        // Being selected does not depend on the focus, but being focused does: the row claims it
        // only while the view has it, in step with focusChild() of the menu.
        if (list->GetCurSel() == row_) {
            state.selected = true;
            state.focused = view_->hasFocus();
        }
        return state;
    }

    // The cast matters because the result travels as void*: with two base classes the action part
    // need not start at the object's own address.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            if (CListUI* list = ListOf(view_)) {
                list->ClickRow(row_);
            }
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    const CControlUI* Element() const {
        const CListUI* list = ListOf(view_);
        return list != nullptr ? list->GetItemAt(row_) : nullptr;
    }

    int row_;
};

// The list as a menu: its children are its rows, not the view's scroll bars and viewport.
class MenuListAccessible : public QAccessibleWidget {
public:
    explicit MenuListAccessible(QAbstractItemView* view)
        : QAccessibleWidget(view, QAccessible::PopupMenu) {}

    // Registered items live in Qt's accessible cache, so the menu deletes them by id. An id of 0
    // marks a row that was never asked for.
    ~MenuListAccessible() override {
        for (QAccessible::Id id : items_) {
            if (id != 0) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    int childCount() const override {
        const CListUI* list = List();
        return list != nullptr ? list->GetCount() : 0;
    }
    QAccessibleInterface* child(int index) const override {
        // This check comes before the cast to size_t, which would turn a negative index into a
        // huge one.
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // The ids grow on demand and never shrink: child(4) on an empty vector makes five entries,
        // four of them still 0. Items beyond a shortened list stay registered and serve again when
        // it grows.
        if (items_.size() <= static_cast<size_t>(index)) {
            items_.resize(index + 1, 0);
        }
        QAccessible::Id& id = items_[index];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(
                new MenuItemAccessible(static_cast<QAbstractItemView*>(widget()), index));
        }
        return QAccessible::accessibleInterface(id);
    }
    // Searches only the items made so far and creates none, so an item that child() did not hand
    // out gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] != 0 && QAccessible::accessibleInterface(items_[i]) == child) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Takes screen coordinates, as the rows' rectangles are. It walks the rows from the top and
    // makes their items as it goes, up to the first hit.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* item = child(i);
            if (item != nullptr && item->rect().contains(x, y)) {
                return item;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const CListUI* list = List();
        if (list == nullptr || !widget()->hasFocus() || list->GetCurSel() < 0) {
            return nullptr;
        }
        return child(list->GetCurSel());
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Only one object has the focus: the highlighted item when there is one.
        const CListUI* list = List();
        if (list != nullptr && list->GetCurSel() >= 0) {
            state.focused = false;
        }
        return state;
    }

private:
    const CListUI* List() const { return ListOf(static_cast<QAbstractItemView*>(widget())); }

    mutable std::vector<QAccessible::Id> items_;
};

// Null leaves the object to Qt's other factories. A view without the property is declined too,
// since an unset property reads as false.
QAccessibleInterface* MenuListFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr || !view->property(kMenuProperty).toBool()) {
        return nullptr;
    }
    return new MenuListAccessible(view);
}

} // namespace

void MarkAsMenu(QAbstractItemView* view, bool menu) {
    MarkForAccessibleFactory(view, kMenuProperty, menu, MenuListFactory);
}

} // namespace nimbra::ui
