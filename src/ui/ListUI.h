#pragma once

#include "ContainerUI.h"
#include "OwnedItems.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QTreeView;

namespace nimbra::ui {

class IListCallbackUI;
class CListElementUI;

// What a list element needs from the list or combo that holds it.
class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetItemIndex(const CControlUI* element) const = 0;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int index, bool takeFocus = false) = 0;
    // The element's texts or visibility changed.
    virtual void ElementChanged(CListElementUI* element) = 0;
    virtual IListCallbackUI* GetTextCallback() const = 0;
};

// A row of a list or an item of a combo. It has no widget of its own: its owner shows it.
class CListElementUI : public CControlUI {
public:
    CListElementUI();
    QString GetClass() const override;
    IListOwnerUI* GetOwner() const { return owner_; }
    void SetOwner(IListOwnerUI* owner) { owner_ = owner; }
    // The row's position in its owner, -1 when it has none.
    int GetIndex() const;
    bool IsSelected() const;
    // Selects this row in its owner (raising the owner's "itemselect").
    bool Select(bool takeFocus = false);
    // The text of one cell; `index` is the row's position.
    virtual QString GetCellText(int index, int column);
    QString GetText() const override;
    void SetText(const QString& text) override;
    void SetVisible(bool visible) override;
    bool IsVisible() const override { return visible_; }
    QRect GetPos() const override { return {}; }
    CControlUI* FindControlAt(const QPoint&) override { return nullptr; }
    // "selected" marks the element its owner selects when the element is added.
    bool SetAttribute(const QString& name, const QString& value) override;
    bool IsInitiallySelected() const { return initiallySelected_; }

private:
    IListOwnerUI* owner_ = nullptr;
    bool initiallySelected_ = false;
    QString text_;
    bool visible_ = true;
};

// A row whose cells come from its list's text callback, or, without one, from its own texts.
class CListTextElementUI : public CListElementUI {
public:
    QString GetClass() const override;
    QString GetCellText(int index, int column) override;
    QString GetText(int column) const;
    void SetText(int column, const QString& text);
    using CListElementUI::GetText;
    // The text of the first column.
    void SetText(const QString& text) override { SetText(0, text); }

private:
    QStringList texts_;
};

// A row that shows its own text (menu entries, combo items).
class CListLabelElementUI : public CListElementUI {
public:
    QString GetClass() const override;
};

// One column heading. Clicking it raises "headerclick" with the header item as sender.
class CListHeaderItemUI : public CControlUI {
public:
    CListHeaderItemUI();
    QString GetClass() const override;
    QString GetText() const override { return text_; }
    void SetText(const QString& text) override;
    bool IsVisible() const override { return true; }
    QRect GetPos() const override { return {}; }
    CControlUI* FindControlAt(const QPoint&) override { return nullptr; }
    bool SetAttribute(const QString& name, const QString& value) override;
    // Raises "headerclick" (the list's header calls it).
    void Clicked();

private:
    QString text_;
};

class CListUI;

// The heading row of a list: its items are the columns.
class CListHeaderUI : public CControlUI, public IContainerUI {
public:
    CListHeaderUI();
    ~CListHeaderUI() override;
    QString GetClass() const override;
    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(const CControlUI* control) const override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    bool IsVisible() const override { return visible_; }
    void SetVisible(bool visible) override;
    QRect GetPos() const override { return {}; }
    CControlUI* FindControlAt(const QPoint&) override { return nullptr; }
    CControlUI* FindControl(const QString& name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
    void SetList(CListUI* list) { list_ = list; }
    CListUI* GetList() const { return list_; }

private:
    CListUI* list_ = nullptr;
    bool visible_ = true;
    OwnedItems<CListHeaderItemUI> items_;
};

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
