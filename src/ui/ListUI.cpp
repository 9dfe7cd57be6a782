/*
 * Shows rows and headings, kept as control objects, in a QTreeView through a table model that
 * reads them on demand. Changes to the rows run between a begin and an end call of the model, so
 * that the view can follow them. Headings report to HeaderChanged and rows to ElementChanged,
 * which pass the news on to the view. The selection lives in the view's selection model;
 * lastSelection_ only remembers the last known row, so that "itemselect" is raised for a new
 * selection and not for a selected row that merely moved.
 */
#include "ListUI.h"

#include "InputEvents.h"
#include "ListAccessible.h"
#include "MenuAccessible.h"
#include "Notification.h"
#include "PaintManagerUI.h"
#include "SkinValues.h"
#include "UiThread.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace nimbra::ui {
namespace {

// Rows of one height, so that the view can skip measuring them.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Zero keeps the height the base delegate gives; "itemheight" sets it.
    int rowHeight = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (rowHeight > 0) {
            size.setHeight(rowHeight);
        }
        return size;
    }
};

// The column headings. While the header has the keyboard focus, one heading has it and shows it
// with a focus ring; the list moves it and clicks it (CListUI::OnWidgetEvent).
class HeaderView : public QHeaderView {
public:
    // Tab reaches the header, but a mouse click on a heading does not move the keyboard focus
    // there.
    HeaderView() : QHeaderView(Qt::Horizontal) { setFocusPolicy(Qt::TabFocus); }
    // Kept when the focus leaves, so that OnHeaderEvent can return to the same heading; -1 when
    // there is none.
    int focusColumn = -1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        if (hasFocus() && logicalIndex == focusColumn) {
            // The style may leave a clip of its own behind.
            painter->save();
            painter->setClipRect(rect);
            PaintFocusRing(*painter, rect, QSize(), kDefaultFocusRingColor);
            painter->restore();
        }
    }
};

// The list's header; null while it is being destroyed.
HeaderView* HeaderOf(const QTreeView* view) {
    return dynamic_cast<HeaderView*>(view->header());
}

// The nearest column with a heading from `column` on in the direction of `step` (1 or -1),
// `column` excluded; -1 when there is none.
int NextHeading(const CListUI& list, int column, int step) {
    // Callers start outside the range to search from an end: -1 with step 1 looks at column 0
    // first, and 3 of 3 columns with step -1 looks at column 2 first.
    for (int i = column + step; i >= 0 && i < list.GetColumnCount(); i += step) {
        if (list.IsHeading(i)) {
            return i;
        }
    }
    return -1;
}

} // namespace

class CListUI::Model : public QAbstractTableModel {
public:
    explicit Model(CListUI* list) : list_(list) {}

    int rowCount(const QModelIndex& parent) const override {
        // A valid parent is a cell, and cells have no children: the 0 keeps the table flat.
        return parent.isValid() ? 0 : list_->GetCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : columns_;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return CellText(index.row(), index.column());
        }
        if (role == Qt::AccessibleTextRole && HeaderText(index.column()).isEmpty()) {
            // A column without a heading is padding: a screen reader hears the row's name.
            return CellText(index.row(), list_->NameColumn());
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return HeaderText(section);
        }
        if (role == Qt::AccessibleTextRole && HeaderText(section).isEmpty()) {
            return HeaderText(list_->NameColumn());
        }
        return {};
    }

    // The begin call must come before rows_ changes and the end call after it, as Qt moves its
    // selection and stored indexes along with the rows between the two.
    void BeginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    // The header's items make the columns: the view and the accessible table hear of each one
    // that comes or goes before it is counted.
    void SyncColumns(int count) {
        // Columns come and go at the right end, whichever heading changed: from 3 to 2, column 2
        // is removed even if the first heading went. HeaderChanged then has the view read the
        // headings again.
        if (count > columns_) {
            beginInsertColumns({}, columns_, count - 1);
            columns_ = count;
            endInsertColumns();
        } else if (count < columns_) {
            beginRemoveColumns({}, count, columns_ - 1);
            columns_ = count;
            endRemoveColumns();
        }
    }
    void RowChanged(int row) {
        emit dataChanged(index(row, 0), index(row, qMax(0, columnCount({}) - 1)));
    }

private:
    QString CellText(int row, int column) const {
        // The cast holds because AddAt and AddRange let only CListElementUI into the rows.
        auto* element = static_cast<CListElementUI*>(list_->GetItemAt(row));
        return element != nullptr ? element->GetCellText(row, column) : QString();
    }
    QString HeaderText(int section) const {
        const CControlUI* item =
            list_->GetHeader() != nullptr ? list_->GetHeader()->GetItemAt(section) : nullptr;
        return item != nullptr ? item->GetText() : QString();
    }

    CListUI* list_;
    int columns_ = 1; // the list's column count as the view knows it
};

// The order counts: the header is replaced before it is set up and connected, and the model is set
// before selectionModel() is used, because setModel gives the view a new selection model. The
// header starts hidden until HeaderChanged finds items to show.
CListUI::CListUI() : CControlUI(new QTreeView()), model_(std::make_unique<Model>(this)) {
    QTreeView* view = View();
    view->setHeader(new HeaderView());
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setItemDelegate(new RowDelegate(view));
    view->setModel(model_.get());
    view->header()->setSectionsClickable(true);
    view->header()->setSectionsMovable(false);
    view->header()->setStretchLastSection(true);
    view->header()->hide();
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this] { SelectionChanged(); });
    QObject::connect(view->header(), &QHeaderView::sectionClicked, view,
                     [this](int section) { ClickHeader(section); });
    HookWidget(view);
    MakeListAccessible(view);
}

CListUI::~CListUI() {
    // The view must not ask a half-destroyed list for data.
    View()->setModel(nullptr);
}

QTreeView* CListUI::View() const {
    return static_cast<QTreeView*>(GetWidget());
}

QString CListUI::GetClass() const {
    return QStringLiteral("ListUI");
}

CControlUI* CListUI::GetItemAt(int index) const {
    return rows_.At(index);
}

int CListUI::GetItemIndex(const CControlUI* control) const {
    return rows_.IndexOf(control);
}

int CListUI::GetCount() const {
    return rows_.Count();
}

// The first column with a heading names the row: with headings "", "Name" and "Size" that is
// column 1. Without any heading it is 0, a column that the list has in any case.
int CListUI::NameColumn() const {
    for (int i = 0; header_ != nullptr && i < header_->GetCount(); ++i) {
        if (!header_->GetItemAt(i)->GetText().isEmpty()) {
            return i;
        }
    }
    return 0;
}

bool CListUI::IsHeading(int column) const {
    const CControlUI* item = header_ != nullptr ? header_->GetItemAt(column) : nullptr;
    return item != nullptr && !item->GetText().isEmpty();
}

// Mouse clicks on a section and the keys in OnHeaderEvent both end here. False means nothing was
// raised, as the column has no item or the list is not live.
bool CListUI::ClickHeader(int column) {
    auto* item =
        header_ != nullptr ? static_cast<CListHeaderItemUI*>(header_->GetItemAt(column)) : nullptr;
    if (item == nullptr || !IsLive()) {
        return false;
    }
    item->Clicked();
    return true;
}

int CListUI::HeaderFocusColumn() const {
    const HeaderView* header = HeaderOf(View());
    return header != nullptr && header->hasFocus() ? header->focusColumn : -1;
}

// A negative column is NextHeading's "none", so Left on the first heading leaves the focus where
// it is. The column that already has the focus is not announced again.
void CListUI::FocusHeading(int column) {
    HeaderView* header = HeaderOf(View());
    if (header == nullptr || column < 0 || column == header->focusColumn) {
        return;
    }
    header->focusColumn = column;
    header->viewport()->update();
    if (header->hasFocus()) {
        // A screen reader hears the heading that has the focus now.
        QAccessibleEvent focus(View(), QAccessible::Focus);
        // The column headers are the first children of the accessible table, so a column's number
        // is its child number too.
        focus.setChild(column);
        QAccessible::updateAccessibility(&focus);
    }
}

bool CListUI::OnHeaderEvent(QEvent* event) {
    HeaderView* header = HeaderOf(View());
    if (header == nullptr) {
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // The heading that last had the focus gets it back, unless its text is gone by now; then
        // the first heading gets it. With no headings the column stays -1 and no ring is drawn.
        const int column =
            IsHeading(header->focusColumn) ? header->focusColumn : NextHeading(*this, -1, 1);
        // Forgetting the column first gets FocusHeading past its test for the same column, so the
        // heading is announced whenever the focus comes in.
        header->focusColumn = -1;
        FocusHeading(column);
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        header->viewport()->update();
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Left:
        FocusHeading(NextHeading(*this, header->focusColumn, -1));
        return true;
    case Qt::Key_Right:
        FocusHeading(NextHeading(*this, header->focusColumn, 1));
        return true;
    case Qt::Key_Home:
        FocusHeading(NextHeading(*this, -1, 1));
        return true;
    case Qt::Key_End:
        FocusHeading(NextHeading(*this, GetColumnCount(), -1));
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ClickHeader(header->focusColumn);
        return true;
    // Not used up here, so that Tab can still take the focus out of the header.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        return true;
    }
}

// NoUpdate moves the current cell and leaves the selection alone, so a change of focus raises no
// "itemselect".
void CListUI::FollowFocus(bool focused) {
    // Only the list that has the focus has a current cell: a screen reader would otherwise hear
    // two objects claim the focus. It is the selected row's name.
    QItemSelectionModel* selection = View()->selectionModel();
    const int row = GetCurSel();
    if (focused && row >= 0) {
        selection->setCurrentIndex(model_->index(row, NameColumn()), QItemSelectionModel::NoUpdate);
    } else if (!focused) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
}

int CListUI::GetColumnCount() const {
    // A list without headings still has one column, as its rows would have no cells otherwise.
    return header_ != nullptr && header_->GetCount() > 0 ? header_->GetCount() : 1;
}

bool CListUI::Add(CControlUI* control) {
    return AddAt(control, GetCount());
}

// A header replaces the one before it and is no row, so `index` does not matter for it. For
// anything else, false means that nothing was inserted: the control is no list element or the
// index does not fit.
bool CListUI::AddAt(CControlUI* control, int index) {
    if (auto* header = dynamic_cast<CListHeaderUI*>(control)) {
        model_->BeginReset();
        header_.reset(header);
        header_->SetList(this);
        header_->SetManager(GetManager(), this);
        model_->EndReset();
        // Follows the reset because it may add or remove columns, which needs begin and end calls
        // of its own.
        HeaderChanged();
        return true;
    }
    RequireUiThread("CListUI::AddAt");
    auto* row = dynamic_cast<CListElementUI*>(control);
    if (row == nullptr || !rows_.CanInsertAt(index)) {
        return false;
    }
    model_->BeginInsert(index, index);
    rows_.InsertAt(index, row);
    // Owner and manager are set before EndInsert, since from then on the view may ask the row for
    // its texts.
    row->SetOwner(this);
    row->SetManager(GetManager(), this);
    model_->EndInsert();
    // The view can hide a row only once the model has reported it.
    if (!row->IsVisible()) {
        View()->setRowHidden(index, {}, true);
    }
    // A row inserted above the selected one moves it without changing the selection: with row 2
    // selected, an insert at 0 makes it row 3. Storing the new number keeps SelectionChanged from
    // taking the move for a new selection.
    lastSelection_ = GetCurSel();
    if (row->IsInitiallySelected()) {
        SelectItem(index);
    }
    return true;
}

// Takes over every pointer: list elements become rows at the end, other controls are deleted. One
// begin and end pair covers the whole batch, so the view is told once and not row by row.
void CListUI::AddRange(const std::vector<CControlUI*>& rows) {
    RequireUiThread("CListUI::AddRange");
    std::vector<std::unique_ptr<CListElementUI>> elements;
    for (CControlUI* control : rows) {
        if (auto* row = dynamic_cast<CListElementUI*>(control)) {
            elements.emplace_back(row);
        } else {
            delete control;
        }
    }
    if (elements.empty()) {
        return;
    }
    const int first = GetCount();
    // The range must match what is appended, hence the sorting out beforehand: 10 rows and 3 new
    // ones give 10 to 12. An empty batch would end before it begins.
    model_->BeginInsert(first, first + static_cast<int>(elements.size()) - 1);
    for (auto& row : elements) {
        row->SetOwner(this);
        row->SetManager(GetManager(), this);
        rows_.Append(std::move(row));
    }
    model_->EndInsert();
    lastSelection_ = GetCurSel();
}

bool CListUI::Remove(CControlUI* control) {
    return RemoveAt(GetItemIndex(control));
}

bool CListUI::RemoveAt(int index) {
    RequireUiThread("CListUI::RemoveAt");
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    // Asked now, because after the removal the selection no longer names this row.
    const bool wasSelected = GetCurSel() == index;
    model_->BeginRemove(index, index);
    // Keeps the row alive until the method returns, after the view has let go of it and another
    // row has been selected.
    const std::unique_ptr<CListElementUI> row = rows_.TakeAt(index);
    model_->EndRemove();
    // The selection stays at its place (on the row before when the last row went), whether or
    // not the list has the focus and with it a current cell that Qt would move.
    if (wasSelected && GetCurSel() < 0 && GetCount() > 0) {
        // Of 5 rows, removing the selected row 2 selects the one that moved up to 2; removing the
        // selected row 4 selects row 3, the last one left.
        SelectItem(qMin(index, GetCount() - 1));
    }
    lastSelection_ = GetCurSel();
    return true;
}

void CListUI::RemoveAll() {
    RequireUiThread("CListUI::RemoveAll");
    model_->BeginReset();
    rows_.Clear();
    model_->EndReset();
    // A model reset drops the selection without a selectionChanged signal, so the remembered row
    // is cleared by hand and no "itemselect" is raised.
    lastSelection_ = -1;
}

// selectedRows names only rows selected across all columns, which is why SelectItem selects with
// the Rows flag.
int CListUI::GetCurSel() const {
    const QModelIndexList rows = View()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A negative index clears the selection and counts as success; an index past the end changes
// nothing and returns false.
bool CListUI::SelectItem(int index, bool takeFocus) {
    RequireUiThread("CListUI::SelectItem");
    QTreeView* view = View();
    if (index < 0) {
        view->selectionModel()->clearSelection();
        return true;
    }
    if (index >= GetCount()) {
        return false;
    }
    const QModelIndex target = model_->index(index, NameColumn());
    const auto command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    // The focus is taken first, so that the test below sees it and makes the row's cell current as
    // well.
    if (takeFocus) {
        view->setFocus(Qt::OtherFocusReason);
    }
    if (view->hasFocus() || actsAsMenu_) {
        view->selectionModel()->setCurrentIndex(target, command);
    } else {
        // Without the focus the row is selected but gets no current cell; FollowFocus sets that
        // when the focus arrives.
        view->selectionModel()->select(target, command);
    }
    view->scrollTo(target);
    return true;
}

void CListUI::SelectionChanged() {
    const int current = GetCurSel();
    if (current == lastSelection_) {
        return;
    }
    const int previous = lastSelection_;
    // Stored before the notification, so that a handler that selects another row is compared with
    // this one.
    lastSelection_ = current;
    if (actsAsMenu_ && current >= 0 && View()->hasFocus()) {
        // The highlighted item takes the focus: a screen reader reads it out.
        QAccessibleEvent focus(View(), QAccessible::Focus);
        focus.setChild(current);
        QAccessible::updateAccessibility(&focus);
    }
    // When nothing is selected, -1 goes out as the largest quintptr; the row selected before goes
    // along as the last argument.
    Notify(QStringLiteral("itemselect"), static_cast<quintptr>(current), previous);
}

// Stands for a left click on the row: "itemclick" first, then the selection. False means there is
// no such row.
bool CListUI::ClickRow(int index) {
    CControlUI* row = GetItemAt(index);
    if (row == nullptr) {
        return false;
    }
    if (GetManager() != nullptr) {
        GetManager()->SendNotify(row, QStringLiteral("itemclick"));
    }
    // The notification may have removed the row.
    if (GetItemAt(index) == row) {
        SelectItem(index);
    }
    return true;
}

QRect CListUI::RowScreenRect(int index) const {
    if (GetItemAt(index) == nullptr) {
        return {};
    }
    QTreeView* view = View();
    QRect row = view->visualRect(model_->index(index, 0));
    // The row reaches across the whole viewport, not just its first column. A QRect includes its
    // right edge, so a width of 200 gives 199.
    row.setRight(view->viewport()->width() - 1);
    return QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size());
}

void CListUI::SetActsAsMenu(bool menu) {
    actsAsMenu_ = menu;
    MarkAsMenu(View(), menu);
}

QPoint CListUI::KeyboardMenuPoint() {
    QTreeView* view = View();
    QWidget* window = view->window();
    const int row = GetCurSel();
    if (row < 0) {
        return view->mapTo(window, QPoint(0, 0));
    }
    const QModelIndex index = model_->index(row, 0);
    view->scrollTo(index);
    // One pixel below the row, in window coordinates: a row 20 high that starts at 40 ends at 59,
    // so the menu opens at 60 and leaves the row readable.
    return view->viewport()->mapTo(window, view->visualRect(index).bottomLeft() + QPoint(0, 1));
}

void CListUI::SetTextCallback(IListCallbackUI* callback) {
    callback_ = callback;
    NeedUpdate();
}

void CListUI::NeedUpdate() {
    View()->viewport()->update();
    // The header has a viewport of its own, which the update above does not repaint.
    View()->header()->viewport()->update();
}

void CListUI::ElementChanged(CListElementUI* element) {
    const int row = GetItemIndex(element);
    // A change reported by an element that is not among the rows has no place in the view and is
    // ignored.
    if (row >= 0) {
        View()->setRowHidden(row, {}, !element->IsVisible());
        model_->RowChanged(row);
    }
}

void CListUI::HeaderChanged() {
    QHeaderView* header = View()->header();
    const bool shown = header_ != nullptr && header_->IsVisible() && header_->GetCount() > 0;
    header->setVisible(shown);
    // The columns are brought in line first, since the signal and the widths below name them by
    // number.
    model_->SyncColumns(GetColumnCount());
    emit model_->headerDataChanged(Qt::Horizontal, 0, GetColumnCount() - 1);
    if (header_ == nullptr) {
        return;
    }
    for (int i = 0; i < header_->GetCount(); ++i) {
        const int width = header_->GetItemAt(i)->GetFixedWidth();
        // A heading without a fixed width leaves the column as wide as it is.
        if (width > 0) {
            View()->setColumnWidth(i, width);
        }
    }
    if (header_->GetFixedHeight() > 0) {
        header->setFixedHeight(header_->GetFixedHeight());
    }
}

bool CListUI::SetAttribute(const QString& name, const QString& value) {
    const QString key = name.toLower();
    if (key == u"header") {
        const bool shown = ParseBool(value).value_or(true);
        if (header_ != nullptr) {
            header_->SetVisible(shown);
        }
    } else if (key == u"itemheight") {
        itemHeight_ = ParseInt(value).value_or(0);
        static_cast<RowDelegate*>(View()->itemDelegate())->rowHeight = itemHeight_;
        // With uniform row heights the view does not measure each row, so it needs a new layout to
        // take up the height.
        View()->doItemsLayout();
    } else if (key == u"itemselectedbkcolor") {
        selectedBkColor_ = ParseArgb(value);
        ApplyLook();
    } else if (key == u"itemhotbkcolor") {
        hotBkColor_ = ParseArgb(value);
        ApplyLook();
    } else if (key == u"itemtextcolor") {
        itemTextColor_ = ParseArgb(value);
        ApplyLook();
    } else if (key == u"itemselectedtextcolor") {
        selectedTextColor_ = ParseArgb(value);
        ApplyLook();
    } else {
        return CControlUI::SetAttribute(name, value);
    }
    return true;
}

void CListUI::ApplyLook() {
    CControlUI::ApplyLook();
    QString sheet = StyleSheetFor("QTreeView", look_);
    QString item;
    if (itemTextColor_) {
        item += QStringLiteral("QTreeView::item{color:%1;}").arg(CssColor(*itemTextColor_));
    }
    if (hotBkColor_) {
        item += QStringLiteral("QTreeView::item:hover{background-color:%1;}")
                    .arg(CssColor(*hotBkColor_));
    }
    // Comes after the hover rule on purpose: both match a selected row under the mouse, and of two
    // equally specific rules the later one wins, so the row keeps its selected colours.
    if (selectedBkColor_ || selectedTextColor_) {
        item += QStringLiteral("QTreeView::item:selected{");
        if (selectedBkColor_) {
            item += QStringLiteral("background-color:%1;").arg(CssColor(*selectedBkColor_));
        }
        if (selectedTextColor_) {
            item += QStringLiteral("color:%1;").arg(CssColor(*selectedTextColor_));
        }
        item += u'}';
    }
    View()->setStyleSheet(sheet + item);
}

bool CListUI::OnWidgetEvent(QWidget* watched, QEvent* event) {
    QTreeView* view = View();
    if (watched == view->header() && OnHeaderEvent(event)) {
        return true;
    }
    if (watched == view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Mouse positions here are relative to the viewport, as indexAt expects. Below the
            // last row the index is invalid and nothing is raised.
            const QModelIndex index = view->indexAt(mouse->position().toPoint());
            if (index.isValid() && mouse->button() == Qt::LeftButton) {
                if (CControlUI* row = GetItemAt(index.row())) {
                    if (GetManager() != nullptr) {
                        GetManager()->SendNotify(row, QStringLiteral("itemclick"));
                    }
                }
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = view->indexAt(mouse->position().toPoint());
            if (index.isValid() && mouse->button() == Qt::LeftButton && GetManager() != nullptr) {
                GetManager()->SendNotify(GetItemAt(index.row()), QStringLiteral("itemactivate"));
            }
        }
    } else if (watched == view && !actsAsMenu_ &&
               (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Menus do not come here: SelectItem gives them a current cell whether or not they have
        // the focus.
        FollowFocus(event->type() == QEvent::FocusIn);
    } else if (watched == view && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsContextMenuUsed() && IsContextMenuKey(*key)) {
            NotifyAt(QStringLiteral("menu"), KeyboardMenuPoint());
            return true;
        }
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) {
            return true;
        }
    }
    return CControlUI::OnWidgetEvent(watched, event);
}

CControlUI* CListUI::FindControl(const QString& name) {
    if (CControlUI* self = CControlUI::FindControl(name)) {
        return self;
    }
    // Headings are searched before rows, so a heading is found first when a row has the same name.
    if (header_ != nullptr) {
        if (CControlUI* found = header_->FindControl(name)) {
            return found;
        }
    }
    return rows_.Find(name);
}

void CListUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
    CControlUI::SetManager(manager, parent);
    if (View()->parentWidget() != nullptr) {
        // The headings come before the rows, as they stand above them.
        QWidget::setTabOrder(View()->header(), View());
    }
    if (header_ != nullptr) {
        header_->SetManager(manager, this);
    }
    // Headings and rows added before the list had its manager get it here.
    rows_.SetManager(manager, this);
}

} // namespace nimbra::ui
