/*
 * Finds the row a key press should highlight by walking the rows circularly, at most once around,
 * and skipping hidden ones. Both searches work on indexes alone and change nothing.
 */
#include "MenuKeys.h"

namespace nimbra::dialogs {
namespace {

int Count(const std::vector<MenuRow>& rows) {
    return static_cast<int>(rows.size());
}

// The first shown row met stepping by `step` from `from` (not included), wrapping around;
// -1 when none is shown.
int NextShown(const std::vector<MenuRow>& rows, int from, int step) {
    const int count = Count(rows);
    for (int i = 1; i <= count; ++i) {
        // In C++ the remainder of a negative number is negative, hence the second step: from row 0
        // of 4 stepping by -1, -1 % 4 + 4 gives row 3.
        const int row = ((from + step * i) % count + count) % count;
        if (rows[row].visible) {
            return row;
        }
    }
    return -1;
}

} // namespace

int MoveMenuHighlight(const std::vector<MenuRow>& rows, int current, MenuMove move) {
    const int count = Count(rows);
    if (count == 0) {
        return -1;
    }
    // A stale index counts as no highlight. Starting just outside the list, at -1 or count, makes
    // the first step land on an end row.
    const bool none = current < 0 || current >= count;
    switch (move) {
    case MenuMove::Next:
        return NextShown(rows, none ? -1 : current, +1);
    case MenuMove::Previous:
        return NextShown(rows, none ? count : current, -1);
    case MenuMove::First:
        return NextShown(rows, -1, +1);
    case MenuMove::Last:
        return NextShown(rows, count, -1);
    }
    return -1;
}

int MenuRowStartingWith(const std::vector<MenuRow>& rows, int current, QChar letter) {
    const int count = Count(rows);
    const int from = current >= 0 && current < count ? current : -1;
    const QString wanted(letter);
    for (int i = 1; i <= count; ++i) {
        const int row = (from + i + count) % count;
        if (rows[row].visible && rows[row].text.startsWith(wanted, Qt::CaseInsensitive)) {
            return row;
        }
    }
    return -1;
}

} // namespace nimbra::dialogs
