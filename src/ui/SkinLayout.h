#pragma once

#include <QLayout>
#include <QList>

namespace nimbra::ui {

// Places the widgets of a container the way the skin describes them: along a column, along a
// row, or all on top of each other. A child with a fixed width or height (from its control)
// gets exactly that; the space left over is shared equally by the children without one. Each
// child keeps its padding around it; hidden children take no space; floating children sit at
// their own position, outside the flow.
//
// One routine measures and places: the size hint is the same walk over the children as the
// placement, without moving any of them.
class SkinLayout : public QLayout {
public:
    enum class Direction { Vertical, Horizontal, Stack };

    explicit SkinLayout(Direction direction, QWidget* parent = nullptr);
    ~SkinLayout() override;

    void setChildSpacing(int spacing) { childSpacing_ = spacing; }
    // Inserts a widget's item at `index` (appends when out of range).
    void insertWidget(int index, QWidget* widget);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    enum class Pass { Measure, Place };
    // Walks the visible children once: returns the size they ask for (fixed sizes, otherwise
    // their size hints, with padding, gaps and the layout's margins) and, in the Place pass,
    // sets their geometry within `rect`.
    QSize Arrange(const QRect& rect, Pass pass) const;

    Direction direction_;
    int childSpacing_ = 0;
    QList<QLayoutItem*> items_;
};

} // namespace nimbra::ui
