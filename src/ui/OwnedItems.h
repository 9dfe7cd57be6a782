#pragma once

#include "ControlUI.h"

#include <memory>
#include <vector>

namespace nimbra::ui {

// The children of a control that holds others, in order and owned: the bookkeeping that
// containers, lists, list headers and combo boxes share. Indexes outside the items give null,
// -1 or false rather than failing.
template <class Item> class OwnedItems {
public:
    Item* At(int index) const {
        return InRange(index) ? items_[static_cast<size_t>(index)].get() : nullptr;
    }
    int IndexOf(const CControlUI* control) const {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].get() == control) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int Count() const { return static_cast<int>(items_.size()); }
    bool CanInsertAt(int index) const { return index >= 0 && index <= Count(); }
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    // Takes ownership of `item` at `index` (CanInsertAt must hold).
    void InsertAt(int index, Item* item) {
        items_.insert(items_.begin() + index, std::unique_ptr<Item>(item));
    }
    void Append(std::unique_ptr<Item> item) { items_.push_back(std::move(item)); }
    // Hands item `index` back to the caller (InRange must hold).
    std::unique_ptr<Item> TakeAt(int index) {
        std::unique_ptr<Item> item = std::move(items_[static_cast<size_t>(index)]);
        items_.erase(items_.begin() + index);
        return item;
    }
    void Clear() { items_.clear(); }
    // The first control named `name` in the items' subtrees.
    CControlUI* Find(const QString& name) const {
        for (const auto& item : items_) {
            if (CControlUI* found = item->FindControl(name)) {
                return found;
            }
        }
        return nullptr;
    }
    // Tells every item of its manager and parent.
    void SetManager(CPaintManagerUI* manager, CControlUI* parent) const {
        for (const auto& item : items_) {
            item->SetManager(manager, parent);
        }
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    auto rbegin() const { return items_.rbegin(); }
    auto rend() const { return items_.rend(); }

private:
    std::vector<std::unique_ptr<Item>> items_;
};

} // namespace nimbra::ui
