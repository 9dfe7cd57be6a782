/*
 * Presents a list's tree view to assistive technology as a table whose parts are column headers
 * and cells. The factory at the end builds the table for a marked view; the table then makes its
 * parts on demand, registers them with QAccessible and keeps their ids by child index. Headers
 * take the first indexes and the cells follow row by row, and this numbering ties together lookup,
 * hit testing, focus and selection. After a change of the model the table renumbers the parts that
 * survive and deletes the others. Parts find their CListUI again at each use, and actions go
 * through that list.
 */
#include "ListAccessible.h"

#include "AccessibleParts.h"
#include "ListUI.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QWindow>

namespace nimbra::ui {
namespace {

// The dynamic property that ListTableFactory looks for, so that tree views without the mark are
// turned down.
const char* const kListProperty = "nimbraAccessibleList";

// Null when `view` is null, when no control owns it, or when the nearest owning control is not a
// list. Callers rely on this instead of testing the view first.
CListUI* ListOf(const QAbstractItemView* view) {
    return view != nullptr ? dynamic_cast<CListUI*>(CControlUI::FromWidget(view)) : nullptr;
}

// A heading's accessible text wins over its displayed text, which serves as the name only when the
// former is empty. Kinds of text other than name and description come back empty.
QString HeadingName(const QAbstractItemModel* model, int column, QAccessible::Text t) {
    if (t == QAccessible::Description) {
        return model->headerData(column, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString();
    }
    if (t != QAccessible::Name) {
        return {};
    }
    const QString name =
        model->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString();
    return !name.isEmpty() ? name : model->headerData(column, Qt::Horizontal).toString();
}

// The state of a part of a list's view. A screen reader may keep a part after its column or row,
// or the whole list, has gone; such a part is only invalid, and `describe` is asked about the
// others.
template <class Describe>
QAccessible::State PartState(bool valid, const QAbstractItemView* view, Describe describe) {
    QAccessible::State state;
    const CListUI* list = valid ? ListOf(view) : nullptr;
    // `describe` runs only with a valid part and a list at hand, so the lambdas passed in may use
    // the view, its model and its selection without checks of their own.
    if (list == nullptr) {
        state.invalid = true;
    } else {
        describe(state, *list);
    }
    return state;
}

// One column header: named by its heading; a heading's "Press" does what a click on it does.
class HeaderCellAccessible : public ViewPartAccessible, public QAccessibleActionInterface {
public:
    // The column number is fixed for the life of the part, unlike a cell's index, which follows
    // its row. When the columns shrink from 4 to 3, the part for column 3 fails the test 3 < 3 and
    // becomes invalid.
    HeaderCellAccessible(QTreeView* view, int column) : ViewPartAccessible(view), column_(column) {}

    int Column() const { return column_; }

    bool isValid() const override {
        return view_ != nullptr && view_->model() != nullptr &&
               column_ < view_->model()->columnCount();
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QString text(QAccessible::Text t) const override {
        return isValid() ? HeadingName(view_->model(), column_, t) : QString();
    }
    QRect rect() const override {
        if (!isValid() || !Header()->isVisible()) {
            return {};
        }
        const QHeaderView* header = Header();
        const QPoint origin = header->mapToGlobal(QPoint(0, 0));
        // The section position already allows for horizontal scrolling, so it can be negative:
        // with the header at global x 100 and the first section scrolled 30 pixels out, the
        // rectangle starts at 70.
        return QRect(origin.x() + header->sectionViewportPosition(column_), origin.y(),
                     header->sectionSize(column_), header->height());
    }
    QAccessible::State state() const override {
        return PartState(isValid(), view_, [this](QAccessible::State& state, const CListUI& list) {
            state.invisible = !Header()->isVisible();
            state.disabled = !list.IsLive();
            state.focusable = list.IsHeading(column_);
            // Focus within the header is kept by the list, not by Qt, so the list is asked which
            // column has it.
            state.focused = list.HeaderFocusColumn() == column_;
        });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        const CListUI* list = ListOf(view_);
        // Only a column that the list counts as a heading offers "Press"; the same test decides
        // whether the part is focusable.
        return list != nullptr && list->IsHeading(column_) ? QStringList{pressAction()}
                                                           : QStringList{};
    }
    void doAction(const QString& name) override {
        if (CListUI* list = ListOf(view_); list != nullptr && name == pressAction()) {
            list->ClickHeader(column_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The cast holds because the constructor accepts only a QTreeView. The view must still exist:
    // callers check isValid first or run inside PartState.
    QHeaderView* Header() const { return static_cast<QTreeView*>(view_.data())->header(); }

    int column_;
};

// One cell of a row.
class CellAccessible : public ViewPartAccessible,
                       public QAccessibleTableCellInterface,
                       public QAccessibleActionInterface {
public:
    CellAccessible(QTreeView* view, const QModelIndex& index)
        : ViewPartAccessible(view), index_(index) {}

    // Invalid once the row has been removed; rowIndex and columnIndex then give -1.
    QModelIndex Index() const { return index_; }

    bool isValid() const override { return view_ != nullptr && index_.isValid(); }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) {
            return {};
        }
        if (t == QAccessible::Description) {
            return index_.data(Qt::AccessibleDescriptionRole).toString();
        }
        if (t != QAccessible::Name) {
            return {};
        }
        const QString name = index_.data(Qt::AccessibleTextRole).toString();
        return !name.isEmpty() ? name : index_.data(Qt::DisplayRole).toString();
    }
    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // visualRect answers in viewport coordinates, so the viewport does the mapping; the view
        // itself also holds the header and would give a shifted result. A cell without a place on
        // screen yields an empty rectangle.
        const QRect cell = view_->visualRect(index_);
        return cell.isNull() ? QRect()
                             : QRect(view_->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::State state() const override {
        return PartState(isValid(), view_, [this](QAccessible::State& state, const CListUI& list) {
            const QRect shown(view_->viewport()->mapToGlobal(QPoint(0, 0)),
                              view_->viewport()->size());
            // A cell counts as invisible only when no part of it lies within the viewport. An
            // empty rectangle intersects nothing, so cells without a place are covered too.
            state.invisible = !view_->isVisible() || !shown.intersects(rect());
            state.selectable = true;
            state.focusable = true;
            state.selected = isSelected();
            // This is the view's current index alone; ListTableAccessible::focusChild asks for
            // keyboard focus as well.
            state.focused = view_->selectionModel()->currentIndex() == QModelIndex(index_);
            state.disabled = !list.IsLive();
        });
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) {
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        if (type == QAccessible::ActionInterface) {
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    // The cell as part of the table.
    bool isSelected() const override {
        return isValid() && view_->selectionModel()->isSelected(index_);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* table = parent();
        // Headers are the table's first children, so a column number is also the child index of
        // its header. A cell whose row has gone has column -1, for which the table returns no
        // child and the result is empty.
        QAccessibleInterface* header = table != nullptr ? table->child(columnIndex()) : nullptr;
        return header != nullptr ? QList<QAccessibleInterface*>{header}
                                 : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return index_.column(); }
    int rowIndex() const override { return index_.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // "Toggle" selects the row, as a screen reader's selection of the cell does.
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        CListUI* list = ListOf(view_);
        // The call comes from assistive technology directly and not as an input event, so a
        // disabled widget would not stop it; the list's own IsLive has to be asked.
        if (list != nullptr && isValid() && name == toggleAction() && list->IsLive()) {
            list->SelectItem(index_.row());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Persistent, so the model moves it along with its row: when a row is inserted above row 2,
    // this index says row 3. ListTableAccessible::modelChange relies on that to renumber the
    // cells.
    QPersistentModelIndex index_;
};

// The table itself, and the keeper of its parts. A part, once made, lives in QAccessible's
// registry until modelChange drops it or the table is destroyed, so asking twice for the same
// child gives the same object.
class ListTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListTableAccessible(QTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}

    ~ListTableAccessible() override { Forget(); }

    // Children: the column headers, then row by row the cells, as Qt numbers them.
    int childCount() const override { return (Rows() + 1) * Columns(); }
    QAccessibleInterface* child(int index) const override {
        const int columns = Columns();
        // Without columns childCount is 0 and nothing gets past this test, so the divisions below
        // never divide by zero.
        if (index < 0 || columns == 0 || index >= childCount()) {
            return nullptr;
        }
        if (const auto made = children_.constFind(index); made != children_.constEnd()) {
            return QAccessible::accessibleInterface(*made);
        }
        QAccessibleInterface* part = nullptr;
        if (index < columns) {
            part = new HeaderCellAccessible(View(), index);
        } else {
            // The reverse of IndexOfCell. With 3 columns, child 7 is row 7 / 3 - 1 = 1 and column
            // 7 % 3 = 1; the 1 taken off stands for the row of headers.
            const QModelIndex cell = View()->model()->index(index / columns - 1, index % columns);
            if (!cell.isValid()) {
                return nullptr;
            }
            part = new CellAccessible(View(), cell);
        }
        // The registry takes ownership of the part. The table keeps the id and not the pointer,
        // because an id can still be looked up after its part has gone and then gives null.
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(part);
        children_.insert(index, id);
        return part;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        // A part of another list has the same class and would pass IndexOf, so the child must
        // first be found among this table's own. Its place is then worked out afresh instead of
        // read from the key.
        for (auto it = children_.constBegin(); it != children_.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return IndexOf(child);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint global(x, y);
        const QHeaderView* header = View()->header();
        if (header->isVisible()) {
            const QPoint inHeader = header->viewport()->mapFromGlobal(global);
            if (header->viewport()->rect().contains(inHeader)) {
                // A logical index stays the model's column number even when sections are shown in
                // another order, so it fits the child numbering. Beyond the last section it is -1,
                // and the point belongs to no part.
                const int column = header->logicalIndexAt(inHeader);
                return column >= 0 ? child(column) : nullptr;
            }
        }
        const QModelIndex cell = View()->indexAt(View()->viewport()->mapFromGlobal(global));
        return cell.isValid() ? child(IndexOfCell(cell)) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const CListUI* list = List();
        // A focused heading goes before the current cell, since the view can have a current cell
        // at the same time.
        if (list != nullptr && list->HeaderFocusColumn() >= 0) {
            return child(list->HeaderFocusColumn());
        }
        const QModelIndex current = View()->selectionModel()->currentIndex();
        return View()->hasFocus() && current.isValid() ? child(IndexOfCell(current)) : nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const CListUI* list = List();
        // Replaces the base class's answer, which goes by the widget; a view that no longer
        // belongs to a list is reported as disabled.
        state.disabled = list == nullptr || !list->IsLive();
        return state;
    }
    QStringList actionNames() const override { return {}; }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        const QModelIndex cell = View()->model()->index(row, column);
        return cell.isValid() ? child(IndexOfCell(cell)) : nullptr;
    }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QString columnDescription(int column) const override {
        return HeadingName(View()->model(), column, QAccessible::Name);
    }
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override {
        // Counts cells, not rows: one fully selected row in a list of 3 columns gives 3 here and 1
        // in selectedRowCount.
        return static_cast<int>(View()->selectionModel()->selectedIndexes().size());
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& cell : View()->selectionModel()->selectedIndexes()) {
            cells.append(child(IndexOfCell(cell)));
        }
        return cells;
    }
    int selectedColumnCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<int> selectedRows() const override {
        QList<int> rows;
        // Qt reports a row here only when all its columns are selected.
        for (const QModelIndex& row : View()->selectionModel()->selectedRows()) {
            rows.append(row.row());
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return View()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    bool selectRow(int row) override {
        CListUI* list = List();
        // Selects through the list, not the selection model, and refuses while the list is not
        // live. The row and column calls below that return false are refused outright.
        return list != nullptr && list->IsLive() && list->SelectItem(row);
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Qt calls this after the model has changed, when the persistent indexes already show the new
    // places. Changed data moves nothing, so the parts stay as they are.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged) {
            return;
        }
        // Cells follow their rows; those of rows gone, and everything after a reset, go.
        const bool reset = event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset;
        // A fresh table, because new indexes can collide with old ones still waiting their turn.
        // With 3 columns and a row inserted at the top, the cell at child 4 moves to 7, which the
        // cell below it held until now.
        QHash<int, QAccessible::Id> kept;
        for (auto it = children_.constBegin(); it != children_.constEnd(); ++it) {
            QAccessibleInterface* part = QAccessible::accessibleInterface(it.value());
            const int index = !reset && part != nullptr && part->isValid() ? IndexOf(part) : -1;
            if (index >= 0) {
                kept.insert(index, it.value());
            } else {
                QAccessible::deleteAccessibleInterface(it.value());
            }
        }
        children_ = kept;
    }

private:
    QTreeView* View() const { return static_cast<QTreeView*>(widget()); }
    CListUI* List() const { return ListOf(View()); }
    int Columns() const { return View()->model() != nullptr ? View()->model()->columnCount() : 0; }
    int Rows() const { return View()->model() != nullptr ? View()->model()->rowCount() : 0; }
    int IndexOfCell(const QModelIndex& cell) const {
        // Row -1 would be the headers, hence the 1 added: with 3 columns, row 1, column 1 is child
        // 2 * 3 + 1 = 7. A change in the number of columns therefore moves every cell's index.
        return (cell.row() + 1) * Columns() + cell.column();
    }
    // The place of one of this table's parts.
    int IndexOf(const QAccessibleInterface* part) const {
        if (const auto* header = dynamic_cast<const HeaderCellAccessible*>(part)) {
            return header->Column() < Columns() ? header->Column() : -1;
        }
        if (const auto* cell = dynamic_cast<const CellAccessible*>(part)) {
            return cell->Index().isValid() ? IndexOfCell(cell->Index()) : -1;
        }
        return -1;
    }
    // The registry does not delete the parts along with the table, so the table has to do it
    // before it goes.
    void Forget() {
        for (const QAccessible::Id id : std::as_const(children_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
        children_.clear();
    }

    // Child index to registry id, for the parts made so far. Mutable because the const child()
    // fills it on demand.
    mutable QHash<int, QAccessible::Id> children_;
};

// Returning null leaves the object to other factories. ListOf accepts the null that the cast gives
// for other kinds of object, so it may run before the view is tested. Lists that act as menus are
// not presented as tables.
QAccessibleInterface* ListTableFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QTreeView*>(object);
    const CListUI* list = ListOf(view);
    if (view == nullptr || !view->property(kListProperty).toBool() || list == nullptr ||
        list->ActsAsMenu()) {
        return nullptr;
    }
    return new ListTableAccessible(view);
}

} // namespace

// The owning list is looked up when the factory runs, not here, so the view must belong to its
// CListUI by the time its accessible interface is first asked for.
void MakeListAccessible(QTreeView* view) {
    MarkForAccessibleFactory(view, kListProperty, true, ListTableFactory);
}

} // namespace nimbra::ui
