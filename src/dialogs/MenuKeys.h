#pragma once

#include <QChar>
#include <QString>
#include <vector>

namespace nimbra::dialogs {

// One row of a popup menu as the keyboard sees it.
struct MenuRow {
    QString text;
    bool visible = true;
};

enum class MenuMove { Previous, Next, First, Last };

// The row a move takes the highlight to from `current` (-1 for none): Previous and Next step
// over hidden rows and wrap around the ends (from none, Next goes to the first row and Previous
// to the last); First and Last take the first and last shown row. -1 when no row is shown.
int MoveMenuHighlight(const std::vector<MenuRow>& rows, int current, MenuMove move);

// The next shown row after `current` whose text starts with `letter` (without regard to case),
// wrapping around; `current` itself comes last. -1 when no row starts with it.
int MenuRowStartingWith(const std::vector<MenuRow>& rows, int current, QChar letter);

} // namespace nimbra::dialogs
