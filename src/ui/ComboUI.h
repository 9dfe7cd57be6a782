#pragma once

#include "ContainerUI.h"
#include "ListElementUI.h"
#include "OwnedItems.h"

class QComboBox;

namespace nimbra::ui {

// A drop-down choice among list elements. `SelectItem` and the user's choice raise
// "itemselect" (wParam the new item, lParam the old) when the chosen item changes. It starts
// with no item chosen unless an item of the skin is marked selected. Screen readers meet it
// named by its accessible name ("accessiblename" in the skin: what it chooses), its list named
// the same (see MakeNamedComboAccessible); no item of its shut list claims the focus.
class CComboUI : public CControlUI, public IContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    QString GetClass() const override;

    CControlUI* GetItemAt(int index) const override;
    int GetItemIndex(const CControlUI* control) const override;
    int GetCount() const override;
    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;

    int GetCurSel() const override;
    bool SelectItem(int index, bool takeFocus = false) override;
    IListCallbackUI* GetTextCallback() const override { return nullptr; }
    void ElementChanged(CListElementUI* element) override;
    QString GetText() const override;

    bool SetAttribute(const QString& name, const QString& value) override;
    CControlUI* FindControl(const QString& name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;

protected:
    void ApplyLook() override;

private:
    QComboBox* Combo() const;
    OwnedItems<CListElementUI> items_;
    bool quiet_ = false;
    int lastSelection_ = -1;
};

} // namespace nimbra::ui
