#pragma once

#include <string_view>

namespace nimbra {

// Unicode simple case folding, without Qt: the code point QChar::toCaseFolded gives for `c`.
// The table behind it is generated from Qt at build time, so names compared here compare as
// QString compares them without regard to case. A code point beyond U+10FFFF, and a surrogate,
// folds to itself.
char32_t FoldCase(char32_t c);

// Whether two UTF-8 names are equal without regard to case, as QString::compare with
// Qt::CaseInsensitive finds their decoded texts equal: code point by code point after simple case
// folding. A byte that starts no valid UTF-8 sequence stands for itself and equals only the
// same byte.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

} // namespace nimbra
