/*
 * Works out what sorting, moving and key presses do to the image list. Sorting and moving change
 * the list they are given, while the key function only returns an action for its caller to carry
 * out. No selection is stored here: moves and keys take it as an argument.
 */
#include "ListOrdering.h"

#include <algorithm>

namespace nimbra {

bool SortDirections::Toggle(SortField field) {
    bool& flag = ascending_[static_cast<size_t>(field)];
    flag = !flag;
    return flag;
}

bool SortDirections::IsAscending(SortField field) const {
    return ascending_[static_cast<size_t>(field)];
}

void SortImages(ImageList& list, SortDirections& directions, SortField field) {
    const bool ascending = directions.Toggle(field);
    if (list.Count() < 2) {
        return;
    }
    list.Sort(field, ascending);
}

std::optional<int> MoveSelectedBy(ImageList& list, int selection, int step) {
    const int neighbour = selection + step;
    // A negative selection or a neighbour outside the list ends the test before Swap runs: row 0
    // with step -1 gives -1, so nothing moves.
    if (selection < 0 || neighbour < 0 || neighbour >= list.Count() ||
        !list.Swap(std::min(selection, neighbour), std::max(selection, neighbour))) {
        return std::nullopt;
    }
    return neighbour;
}

ListKeyAction ActionForListKey(ListKey key, int selection, int rowCount, bool conversionRunning) {
    using Kind = ListKeyAction::Kind;
    if (conversionRunning || rowCount <= 0) {
        return {};
    }
    switch (key) {
    case ListKey::Delete:
        return selection >= 0 && selection < rowCount ? ListKeyAction{Kind::RemoveSelected, -1}
                                                      : ListKeyAction{};
    case ListKey::Up:
        if (selection == 0) {
            return {Kind::Select, rowCount - 1};
        }
        return selection > 0 ? ListKeyAction{Kind::Select, selection - 1} : ListKeyAction{};
    case ListKey::Down:
        // With no selection, -1 + 1 already gives row 0.
        return {Kind::Select, selection == rowCount - 1 ? 0 : selection + 1};
    case ListKey::Other:
        break;
    }
    return {};
}

} // namespace nimbra
