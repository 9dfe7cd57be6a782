#pragma once

class QAbstractItemView;

namespace nimbra::ui {

// Makes the view of a list (a CListUI) that serves as a popup menu a menu for screen readers:
// role "menu", named as the list is, with one menu item per row, named by the row's text, whose
// press action clicks the row (CListUI::ClickRow). The selected row is the highlighted item: it
// is selected, and focused while the view has the focus, and the menu then claims no focus of
// its own. `menu` false makes it an ordinary list again.
void MarkAsMenu(QAbstractItemView* view, bool menu);

} // namespace nimbra::ui
