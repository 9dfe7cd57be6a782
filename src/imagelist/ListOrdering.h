#pragma once

#include "ImageList.h"

#include <array>
#include <optional>

namespace nimbra {

// One direction flag per sortable field: true when the last sort on it was ascending. All start
// false, so the first sort on any field is ascending.
class SortDirections {
public:
    // Flips the flag of `field` and returns its new value (true: sort ascending).
    bool Toggle(SortField field);
    bool IsAscending(SortField field) const;

private:
    std::array<bool, 5> ascending_{};
};

// Sorts `list` on `field`: the field's flag is flipped, and a list of two records or more is
// sorted in the direction the flag now gives. The selection is not the list's business: the
// selected row keeps its position.
void SortImages(ImageList& list, SortDirections& directions, SortField field);

// Exchanges the record at `selection` with the one `step` places away (-1 the one above, +1
// the one below); returns the row to select afterwards, or nothing when the record cannot move
// that way (no selection, first or last row).
std::optional<int> MoveSelectedBy(ImageList& list, int selection, int step);
inline std::optional<int> MoveSelectedUp(ImageList& list, int selection) {
    return MoveSelectedBy(list, selection, -1);
}
inline std::optional<int> MoveSelectedDown(ImageList& list, int selection) {
    return MoveSelectedBy(list, selection, +1);
}

// The keys of the image list.
enum class ListKey { Delete, Up, Down, Other };

// What a key does to the list, given the selection (-1 for none) and the number of rows: Delete
// removes the selected row; Up and Down move the selection by one and wrap at either end (Down
// with nothing selected selects the first row, Up then does nothing); everything else, and every
// key while a conversion runs, does nothing.
struct ListKeyAction {
    enum class Kind { None, RemoveSelected, Select };
    Kind kind = Kind::None;
    int row = -1; // the row to select, for Select

    bool operator==(const ListKeyAction&) const = default;
};
ListKeyAction ActionForListKey(ListKey key, int selection, int rowCount, bool conversionRunning);

} // namespace nimbra
