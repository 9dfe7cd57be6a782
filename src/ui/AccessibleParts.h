#pragma once

#include <QAccessible>
#include <QPointer>

class QAbstractItemView;

namespace nimbra::ui {

// The program's own accessible interfaces, where Qt's would mislead a screen reader, are made by
// interface factories for widgets marked with a property of their own.
//
// Installs `factory` (once) and sets `property` of `object` to `marked`; when that changes the
// mark, an interface made before is dropped, so that the next query makes the right one.
void MarkForAccessibleFactory(QObject* object, const char* property, bool marked,
                              QAccessible::InterfaceFactory factory);

// A part of an item view without an object of its own (a row, a cell, a column header): it lies in
// the view's window, has the view's interface as its parent and no children, and its texts cannot
// be set.
class ViewPartAccessible : public QAccessibleInterface {
public:
    explicit ViewPartAccessible(QAbstractItemView* view);

    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<QAbstractItemView> view_;
};

} // namespace nimbra::ui
