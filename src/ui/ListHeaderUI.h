/*
 * Declares the headings of a list and the header that owns them, one item for each column in
 * order. Neither draws anything: positions are empty and hit tests find nothing, because the
 * list's own header view does the showing. Changes flow from an item through its parent header to
 * the list, and a click comes back the other way through Clicked.
 */
#pragma once

#include "ContainerUI.h"
#include "OwnedItems.h"

namespace nimbra::ui {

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
    // The header does not own the list; CListUI::AddAt sets the pointer when it takes the header
    // in. While it is null, changes are kept without being reported.
    void SetList(CListUI* list) { list_ = list; }
    CListUI* GetList() const { return list_; }

private:
    CListUI* list_ = nullptr;
    // Only the wish to be shown: the list also hides a header that has no items.
    bool visible_ = true;
    OwnedItems<CListHeaderItemUI> items_;
};

} // namespace nimbra::ui
