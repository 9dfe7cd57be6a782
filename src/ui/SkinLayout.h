#pragma once

#include <QLayout>
#include <QList>

namespace nimbra::ui {

// Places the widgets of a container the way the skin describes them: along a column, along a
// row, or all on top of each other. A child with a fixed width or height (from its control)
// gets exactly that; the space left over is shared equally by the children without one. Each
// child keeps its padding around it; hidden children take no space; floating children sit at
// their own position, outside the flow.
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
    Direction direction_;
    int childSpacing_ = 0;
    QList<QLayoutItem*> items_;
};

} // namespace nimbra::ui
