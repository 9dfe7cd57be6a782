/*
 * Names a view's scroll bars after the view and marks its viewport with a property.
 * ViewportFactory answers for widgets carrying that property with an interface that reports Qt's
 * state minus the focus.
 */
#include "ScrollViewAccessible.h"

#include "AccessibleParts.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QScrollBar>

namespace nimbra::ui {
namespace {

const char* const kViewportProperty = "nimbraQuietViewport";

class ViewportAccessible : public QAccessibleWidget {
public:
    explicit ViewportAccessible(QWidget* viewport) : QAccessibleWidget(viewport) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
};

QAccessibleInterface* ViewportFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || !widget->property(kViewportProperty).toBool()) {
        // Null means this factory does not answer for the object, which leaves unmarked widgets to
        // Qt's other accessibility factories.
        return nullptr;
    }
    return new ViewportAccessible(widget);
}

} // namespace

void NameScrollViewParts(QAbstractScrollArea* view, const QString& name) {
    view->verticalScrollBar()->setAccessibleName(name);
    view->horizontalScrollBar()->setAccessibleName(name);
    MarkForAccessibleFactory(view->viewport(), kViewportProperty, true, ViewportFactory);
}

} // namespace nimbra::ui
