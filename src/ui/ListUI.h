#pragma once

#include "ContainerUI.h"
#include "ListElementUI.h"
#include "ListHeaderUI.h"
#include "OwnedItems.h"

#include <memory>
#include <optional>
#include <vector>

class QTreeView;

namespace nimbra::ui {

// A list of rows with an optional header. Rows are list elements: text rows take their cell
// texts from the text callback when one is set (so tens of thousands of rows cost little), and
// label rows show their own text.
//
// Notifications: "itemclick" from the row pressed (before any selection change),
// "itemselect" from the list when its selection changes (by the user or by `SelectItem`;
// wParam the new row, lParam the old), "itemactivate" from the row double clicked,
// "headerclick" from a header item, and "menu" when the list's "menu" attribute is set: on a
// right click, or on the Menu key or Shift+F10, which carry the selected row's bottom-left
// corner as their point (the list's top-left corner when no row is selected).
//
// The list acts on no other key of its own (no type-ahead, no moves by arrows, Enter does
// nothing): keys are its window's to interpret (see IMessageFilterUI); only Tab and Shift+Tab
// move the focus on.
//
// A shown header is a Tab stop of its own, before the rows: there Left and Right (Home, End) move
// the focus from heading to heading (columns without a heading are skipped), and Space, Return
// and Enter click the heading that has it, as the mouse does. Screen readers find the headings as
// the list's column headers, whose "Press" action clicks them too (see MakeListAccessible).
//
// A list that serves as a popup menu (`SetActsAsMenu`) is a menu for screen readers: its rows
// are menu items named by their texts, whose action clicks them, and the selected row is the
// highlighted item that has the focus.
class CListUI : public CControlUI, public IContainerUI, public IListOwnerUI {
public:
    CListUI();
    ~CListUI() override;
    QString GetClass() const override;

    // Rows. `Add` also accepts a CListHeaderUI, which becomes the header.
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(const CControlUI* control) const override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    // Appends `rows` at the end in one step, for thousands of rows at once; the list takes
    // ownership (what is not a list element is deleted).
    void AddRange(const std::vector<CControlUI*>& rows);

    // The selected row, -1 for none.
    int GetCurSel() const override;
    // Selects row `index` (-1 clears the selection) and scrolls it into view; the keyboard
    // focus moves to the list only with `takeFocus`.
    bool SelectItem(int index, bool takeFocus = false) override;
    // Does what a left click on row `index` does: "itemclick" from the row, then the row is
    // selected. False for a row that does not exist.
    bool ClickRow(int index);
    // The rectangle of row `index` on the screen; empty when the row does not exist.
    QRect RowScreenRect(int index) const;
    void SetActsAsMenu(bool menu);
    bool ActsAsMenu() const { return actsAsMenu_; }
    void SetTextCallback(IListCallbackUI* callback);
    IListCallbackUI* GetTextCallback() const override { return callback_; }
    CListHeaderUI* GetHeader() const { return header_.get(); }
    int GetColumnCount() const;
    // The column that names a row: the first with a heading (0 without any). Columns without a
    // heading are padding; screen readers hear the row's name in them.
    int NameColumn() const;
    // Whether column `column` has a heading (a header item with text).
    bool IsHeading(int column) const;
    // Does what a click on the heading of `column` does: "headerclick" from its header item.
    // False, and nothing happens, when the column has no header item or the list is not live.
    bool ClickHeader(int column);
    // The column whose heading has the keyboard focus; -1 when the header does not have it.
    int HeaderFocusColumn() const;

    void NeedUpdate() override;
    bool SetAttribute(const QString& name, const QString& value) override;
    CControlUI* FindControl(const QString& name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void ElementChanged(CListElementUI* element) override;

    // Called by the header when its columns change.
    void HeaderChanged();

protected:
    void ApplyLook() override;
    bool OnWidgetEvent(QWidget* watched, QEvent* event) override;

private:
    class Model;
    QTreeView* View() const;
    void SelectionChanged();
    void FollowFocus(bool focused);
    void FocusHeading(int column);
    // The header's keys and focus changes; true when the event is consumed.
    bool OnHeaderEvent(QEvent* event);
    // The point a keyboard "menu" carries, in client coordinates of the window.
    QPoint KeyboardMenuPoint();

    std::unique_ptr<Model> model_;
    std::unique_ptr<CListHeaderUI> header_;
    OwnedItems<CListElementUI> rows_;
    IListCallbackUI* callback_ = nullptr;
    int lastSelection_ = -1;
    int itemHeight_ = 0;
    bool actsAsMenu_ = false;
    std::optional<quint32> selectedBkColor_;
    std::optional<quint32> hotBkColor_;
    std::optional<quint32> itemTextColor_;
    std::optional<quint32> selectedTextColor_;
};

} // namespace nimbra::ui
