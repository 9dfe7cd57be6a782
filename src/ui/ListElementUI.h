#pragma once

#include "ControlUI.h"

#include <QStringList>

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

} // namespace nimbra::ui
