#pragma once

#include "ControlUI.h"
#include "OwnedItems.h"

#include <memory>
#include <vector>

namespace nimbra::ui {

class SkinLayout;

// The container operations of the controls that hold other controls (layouts, lists, combos).
// `Add` and `AddAt` take ownership; `Remove`, `RemoveAt` and `RemoveAll` delete.
class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int index) const = 0;
    virtual int GetItemIndex(const CControlUI* control) const = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* control) = 0;
    virtual bool AddAt(CControlUI* control, int index) = 0;
    virtual bool Remove(CControlUI* control) = 0;
    virtual bool RemoveAt(int index) = 0;
    virtual void RemoveAll() = 0;
};

// A plain container: every child fills the whole area (less its padding), one above another.
// VerticalLayout and HorizontalLayout place their children along a column or a row instead.
class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    QString GetClass() const override;

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(const CControlUI* control) const override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    // Inner margins ("inset") and the gap between children ("childpadding").
    void SetInset(const QMargins& inset);
    void SetChildPadding(int padding);

    bool SetAttribute(const QString& name, const QString& value) override;
    CControlUI* FindControl(const QString& name) override;
    CControlUI* FindControlAt(const QPoint& point) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;

protected:
    enum class Direction { Vertical, Horizontal, Stack };
    explicit CContainerUI(Direction direction);

private:
    SkinLayout* layout_;
    OwnedItems<CControlUI> items_;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CVerticalLayoutUI();
    QString GetClass() const override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CHorizontalLayoutUI();
    QString GetClass() const override;
};

} // namespace nimbra::ui
