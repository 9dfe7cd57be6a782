#pragma once

class QTreeView;

namespace nimbra::ui {

// Makes screen readers meet the view of a list (a CListUI that is not a menu) as a tree table, as
// Qt's own interface has it, children in the same order (so that Qt's focus and selection events
// name the same objects): the column headers, then the cells row by row. Beyond Qt's:
// - a column header with a heading has a "Press" action that does what a click on it does
//   (CListUI::ClickHeader), and is focused while the header has the keyboard focus on it;
// - a cell's "Toggle" action selects its row as the list's own selection does;
// - everything is unavailable while the list is not live.
// The rows of such a list are never hidden.
void MakeListAccessible(QTreeView* view);

} // namespace nimbra::ui
