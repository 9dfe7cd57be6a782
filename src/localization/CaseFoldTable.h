#pragma once

#include <cstddef>

namespace nimbra {

// One entry of the generated case-folding table: `from` folds to `to`.
struct CaseFoldPair {
    char32_t from;
    char32_t to;
};

// Every code point that folds to another, in increasing order of `from` (generated from Qt).
extern const CaseFoldPair kCaseFoldPairs[];
extern const std::size_t kCaseFoldPairCount;

} // namespace nimbra
