/*
 * Switches an object between Qt's accessible interface and the program's own by a marking
 * property, and answers a view part's window and parent through a guarded pointer to the view.
 */
#include "AccessibleParts.h"

#include <QAbstractItemView>
#include <QSet>
#include <QWindow>

namespace nimbra::ui {

void MarkForAccessibleFactory(QObject* object, const char* property, bool marked,
                              QAccessible::InterfaceFactory factory) {
    static QSet<QAccessible::InterfaceFactory> installed;
    if (!installed.contains(factory)) {
        QAccessible::installFactory(factory);
        installed.insert(factory);
    }
    if (object->property(property).toBool() == marked) {
        return;
    }
    // Qt caches one interface per object, so it is dropped before the mark changes; otherwise
    // queries would keep returning the old one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(object)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    object->setProperty(property, marked);
}

ViewPartAccessible::ViewPartAccessible(QAbstractItemView* view) : view_(view) {}

QWindow* ViewPartAccessible::window() const {
    return view_ != nullptr ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ViewPartAccessible::parent() const {
    return QAccessible::queryAccessibleInterface(view_.data());
}

} // namespace nimbra::ui
