#include "SkinLayout.h"

#include "ControlUI.h"

#include <QWidget>

namespace nimbra::ui {
namespace {

struct ChildGeometry {
    QWidget* widget = nullptr;
    int fixedWidth = 0;
    int fixedHeight = 0;
    QMargins padding;
    bool isFloat = false;
    QRect floatPos;
};

ChildGeometry GeometryOf(QLayoutItem* item) {
    ChildGeometry g;
    g.widget = item->widget();
    if (g.widget == nullptr) {
        return g;
    }
    if (const CControlUI* control = CControlUI::FromWidget(g.widget);
        control != nullptr && control->GetWidget() == g.widget) {
        g.fixedWidth = control->GetFixedWidth();
        g.fixedHeight = control->GetFixedHeight();
        g.padding = control->GetPadding();
        g.isFloat = control->IsFloat();
        g.floatPos = control->GetFloatPos();
    }
    return g;
}

bool TakesPart(const ChildGeometry& g) {
    return g.widget != nullptr && !g.widget->isHidden();
}

// The rectangle of a floating child: its `pos` taken from the top left of the area, with its
// fixed width and height, when it has them, in place of the size that `pos` gives.
QRect PlaceFloat(const ChildGeometry& g, const QRect& area) {
    QRect r = g.floatPos.translated(area.topLeft());
    if (g.fixedWidth > 0) {
        r.setWidth(g.fixedWidth);
    }
    if (g.fixedHeight > 0) {
        r.setHeight(g.fixedHeight);
    }
    return r;
}

} // namespace

SkinLayout::SkinLayout(Direction direction, QWidget* parent)
    : QLayout(parent), direction_(direction) {
    setContentsMargins(0, 0, 0, 0);
}

SkinLayout::~SkinLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void SkinLayout::insertWidget(int index, QWidget* widget) {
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

QLayoutItem* SkinLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int SkinLayout::count() const {
    return static_cast<int>(items_.size());
}

QSize SkinLayout::minimumSize() const {
    return {0, 0};
}

QSize SkinLayout::sizeHint() const {
    int along = 0;
    int across = 0;
    int parts = 0;
    for (QLayoutItem* item : items_) {
        const ChildGeometry g = GeometryOf(item);
        if (!TakesPart(g) || g.isFloat) {
            continue;
        }
        const QSize hint = item->sizeHint();
        const int w =
            (g.fixedWidth > 0 ? g.fixedWidth : hint.width()) + g.padding.left() + g.padding.right();
        const int h = (g.fixedHeight > 0 ? g.fixedHeight : hint.height()) + g.padding.top() +
                      g.padding.bottom();
        if (direction_ == Direction::Vertical) {
            along += h;
            across = qMax(across, w);
        } else if (direction_ == Direction::Horizontal) {
            along += w;
            across = qMax(across, h);
        } else {
            along = qMax(along, h);
            across = qMax(across, w);
        }
        ++parts;
    }
    if (direction_ != Direction::Stack && parts > 1) {
        along += childSpacing_ * (parts - 1);
    }
    const QMargins m = contentsMargins();
    const QSize size = direction_ == Direction::Horizontal ? QSize(along, across)
                       : direction_ == Direction::Vertical ? QSize(across, along)
                                                           : QSize(across, along);
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void SkinLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool vertical = direction_ == Direction::Vertical;

    QList<ChildGeometry> flow;
    for (QLayoutItem* item : items_) {
        ChildGeometry g = GeometryOf(item);
        if (!TakesPart(g)) {
            continue;
        }
        if (g.isFloat) {
            g.widget->setGeometry(PlaceFloat(g, area));
        } else if (direction_ == Direction::Stack) {
            QRect r = area.marginsRemoved(g.padding);
            if (g.fixedWidth > 0) {
                r.setWidth(g.fixedWidth);
            }
            if (g.fixedHeight > 0) {
                r.setHeight(g.fixedHeight);
            }
            g.widget->setGeometry(r);
        } else {
            flow.append(g);
        }
    }
    if (flow.isEmpty()) {
        return;
    }

    const int extent = vertical ? area.height() : area.width();
    int fixedTotal = childSpacing_ * static_cast<int>(flow.size() - 1);
    int autoCount = 0;
    for (const ChildGeometry& g : flow) {
        const int fixed = vertical ? g.fixedHeight : g.fixedWidth;
        fixedTotal +=
            vertical ? g.padding.top() + g.padding.bottom() : g.padding.left() + g.padding.right();
        if (fixed > 0) {
            fixedTotal += fixed;
        } else {
            ++autoCount;
        }
    }
    int spare = qMax(0, extent - fixedTotal);
    int position = vertical ? area.top() : area.left();
    for (const ChildGeometry& g : flow) {
        int size = vertical ? g.fixedHeight : g.fixedWidth;
        if (size <= 0) {
            size = autoCount > 1 ? spare / autoCount : spare;
            spare -= size;
            --autoCount;
        }
        QRect r;
        if (vertical) {
            position += g.padding.top();
            const int width = g.fixedWidth > 0
                                  ? g.fixedWidth
                                  : area.width() - g.padding.left() - g.padding.right();
            r = QRect(area.left() + g.padding.left(), position, qMax(0, width), size);
            position += size + g.padding.bottom() + childSpacing_;
        } else {
            position += g.padding.left();
            const int height = g.fixedHeight > 0
                                   ? g.fixedHeight
                                   : area.height() - g.padding.top() - g.padding.bottom();
            r = QRect(position, area.top() + g.padding.top(), size, qMax(0, height));
            position += size + g.padding.right() + childSpacing_;
        }
        g.widget->setGeometry(r);
    }
}

} // namespace nimbra::ui
