#pragma once

#include <string_view>

namespace nimbra {

// Natural name order, as file managers show names: letters compared without regard to case
// (code unit by code unit, each folded as QChar::toCaseFolded folds it), runs of ASCII digits
// compared as numbers ("page2" before "page10", leading zeros aside). Names equal that way fall
// back to an exact comparison of their code units, so the order is total.
bool NaturalLess(std::u16string_view a, std::u16string_view b);

} // namespace nimbra
