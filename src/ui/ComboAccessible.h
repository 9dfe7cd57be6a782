#pragma once

class QComboBox;

namespace nimbra::ui {

// Makes screen readers meet `combo` (a CComboUI's widget) as a combo box named by what it
// chooses: its accessible name ("Paper size"), with the chosen item as its value. Qt names a
// combo box on Linux by its current item and leaves the name to a label relation that our
// skins' layouts do not give; here the skin's accessible name is the name, and the current item
// the name only of a combo without one. The open list is the combo's one child, named as the
// combo is; the combo's "ShowMenu" and "Press" actions open and close it.
void MakeNamedComboAccessible(QComboBox* combo);

} // namespace nimbra::ui
