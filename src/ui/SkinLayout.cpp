/*
 * Lays out a container's children as a column, a row or a stack, from the fixed size, padding and
 * float position of their controls. Arrange walks the items for both sizeHint and setGeometry and
 * reads them into ChildGeometry values. Floating and stacked children are placed during that walk,
 * while those of a row or column are collected for PlaceFlow, which has to know the sum of the
 * fixed sizes first. Axis lets the same arithmetic serve both directions. The layout owns the
 * items in items_, not the widgets they point to.
 */
#include "SkinLayout.h"

#include "ControlUI.h"

#include <QWidget>

namespace nimbra::ui {
namespace {

// What the layout reads of a child's control. A fixed size of 0 in a direction means none.
struct ChildGeometry {
    QWidget* widget = nullptr;
    QSize fixed{0, 0};
    QMargins padding;
    bool isFloat = false;
    QRect floatPos;
};

// The values come from a control only when the widget is that control's own. Other widgets keep
// the defaults: no fixed size, no padding, part of the flow. An item without a widget is returned
// with a null widget, which TakesPart rejects.
ChildGeometry GeometryOf(QLayoutItem* item) {
    ChildGeometry g;
    g.widget = item->widget();
    if (g.widget == nullptr) {
        return g;
    }
    if (const CControlUI* control = CControlUI::FromWidget(g.widget);
        control != nullptr && control->GetWidget() == g.widget) {
        g.fixed = QSize(control->GetFixedWidth(), control->GetFixedHeight());
        g.padding = control->GetPadding();
        g.isFloat = control->IsFloat();
        g.floatPos = control->GetFloatPos();
    }
    return g;
}

// isHidden() tells the child's own state, not that of its parents, so children already count while
// the window has yet to be shown.
bool TakesPart(const ChildGeometry& g) {
    return g.widget != nullptr && !g.widget->isHidden();
}

// The child's fixed width and height where it has them, those of `size` elsewhere.
QSize FixedOr(const ChildGeometry& g, QSize size) {
    return {g.fixed.width() > 0 ? g.fixed.width() : size.width(),
            g.fixed.height() > 0 ? g.fixed.height() : size.height()};
}

// Sizes, points and margins read along the direction of the flow and across it. A stack reads
// like a column.
struct Axis {
    bool vertical;

    int Along(QSize s) const { return vertical ? s.height() : s.width(); }
    int Across(QSize s) const { return vertical ? s.width() : s.height(); }
    int Along(QPoint p) const { return vertical ? p.y() : p.x(); }
    int Across(QPoint p) const { return vertical ? p.x() : p.y(); }
    int Before(const QMargins& m) const { return vertical ? m.top() : m.left(); }
    int After(const QMargins& m) const { return vertical ? m.bottom() : m.right(); }
    int AcrossBefore(const QMargins& m) const { return vertical ? m.left() : m.top(); }
    int AcrossAfter(const QMargins& m) const { return vertical ? m.right() : m.bottom(); }
    QSize Size(int along, int across) const {
        return vertical ? QSize(across, along) : QSize(along, across);
    }
    QRect Rect(int alongPos, int acrossPos, int along, int across) const {
        return vertical ? QRect(acrossPos, alongPos, across, along)
                        : QRect(alongPos, acrossPos, along, across);
    }
};

// Places the children of a row or column in `area`: fixed sizes along the flow first, then the
// space left over shared equally by the others (the last of them takes what the division leaves).
// Across the flow a child fills the area less its padding, unless it has a fixed size there.
void PlaceFlow(const QList<ChildGeometry>& flow, const QRect& area, int spacing, Axis axis) {
    // A flow of n children has n - 1 gaps, so the list must not be empty; Arrange checks that
    // before the call.
    int taken = spacing * static_cast<int>(flow.size() - 1);
    int sharing = 0;
    for (const ChildGeometry& g : flow) {
        taken += axis.Before(g.padding) + axis.After(g.padding);
        if (const int fixed = axis.Along(g.fixed); fixed > 0) {
            taken += fixed;
        } else {
            ++sharing;
        }
    }
    // When fixed sizes, padding and gaps exceed the area, the sharing children get 0 and the fixed
    // ones run past its end.
    int spare = qMax(0, axis.Along(area.size()) - taken);
    int position = axis.Along(area.topLeft());
    for (const ChildGeometry& g : flow) {
        int along = axis.Along(g.fixed);
        if (along <= 0) {
            // Dividing what is still left by those still waiting spreads the rounding: 100 px for
            // three gives 33, then 67 / 2 = 33, then the last takes 34.
            along = sharing > 1 ? spare / sharing : spare;
            spare -= along;
            --sharing;
        }
        int across = axis.Across(g.fixed);
        if (across <= 0) {
            across = qMax(0, axis.Across(area.size()) - axis.AcrossBefore(g.padding) -
                                 axis.AcrossAfter(g.padding));
        }
        position += axis.Before(g.padding);
        // A child with a fixed size across the flow sits at the near edge after its padding; it is
        // not centred.
        const int acrossPos = axis.Across(area.topLeft()) + axis.AcrossBefore(g.padding);
        g.widget->setGeometry(axis.Rect(position, acrossPos, along, across));
        position += along + axis.After(g.padding) + spacing;
    }
}

} // namespace

SkinLayout::SkinLayout(Direction direction, QWidget* parent)
    : QLayout(parent), direction_(direction) {
    setContentsMargins(0, 0, 0, 0);
}

// Deleting a QWidgetItem leaves its widget alone; the widgets belong to their parent widget.
SkinLayout::~SkinLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void SkinLayout::insertWidget(int index, QWidget* widget) {
    // Reparents the widget to the container and takes it out of a layout it was in, so this has to
    // precede making the new item.
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    if (index < 0 || index > items_.size()) {
        items_.append(item);
    } else {
        items_.insert(index, item);
    }
    invalidate();
}

void SkinLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* SkinLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

// Ownership of the item passes to the caller. Null past the end is what stops the destructor's
// loop.
QLayoutItem* SkinLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int SkinLayout::count() const {
    return static_cast<int>(items_.size());
}

// Puts no lower limit on the container, so it may become smaller than its children ask for.
QSize SkinLayout::minimumSize() const {
    return {0, 0};
}

QSize SkinLayout::sizeHint() const {
    // The empty rectangle is enough here, because positions are used in the Place pass alone.
    return Arrange(QRect(), Pass::Measure);
}

void SkinLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, Pass::Place);
}

QSize SkinLayout::Arrange(const QRect& rect, Pass pass) const {
    const bool place = pass == Pass::Place;
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool stack = direction_ == Direction::Stack;
    const Axis axis{direction_ != Direction::Horizontal};
    int along = 0;
    int across = 0;
    QList<ChildGeometry> flow;
    for (QLayoutItem* item : items_) {
        const ChildGeometry g = GeometryOf(item);
        if (!TakesPart(g)) {
            continue;
        }
        if (g.isFloat) {
            if (place) {
                g.widget->setGeometry(
                    QRect(area.topLeft() + g.floatPos.topLeft(), FixedOr(g, g.floatPos.size())));
            }
            continue;
        }
        // Fixed sizes replace the hint per direction, and padding is added on top, so a fixed size
        // excludes it.
        const QSize wanted = FixedOr(g, item->sizeHint()).grownBy(g.padding);
        // A stack needs its largest child, a flow the sum. In a column, children of 100x20 and
        // 80x30 with a spacing of 5 end up as 100 wide and 20 + 30 + 5 = 55 high.
        along = stack ? qMax(along, axis.Along(wanted)) : along + axis.Along(wanted);
        across = qMax(across, axis.Across(wanted));
        if (!stack) {
            flow.append(g);
        } else if (place) {
            const QRect inner = area.marginsRemoved(g.padding);
            g.widget->setGeometry(QRect(inner.topLeft(), FixedOr(g, inner.size())));
        }
    }
    if (flow.size() > 1) {
        along += childSpacing_ * static_cast<int>(flow.size() - 1);
    }
    if (place && !flow.isEmpty()) {
        PlaceFlow(flow, area, childSpacing_, axis);
    }
    return axis.Size(along, across).grownBy(contentsMargins());
}

} // namespace nimbra::ui
