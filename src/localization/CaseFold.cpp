#include "CaseFold.h"

#include "CaseFoldTable.h"
#include "Utf8.h"

#include <algorithm>

namespace nimbra {

namespace {

constexpr char32_t kNotDecoded = 0xFFFFFFFF;

// The code point starting at text[pos], advancing pos past it; a byte that starts no valid
// sequence is returned as kNotDecoded with pos advanced by one.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    char32_t value = 0;
    const std::size_t length = DecodeUtf8At(text, pos, value);
    pos += length == 0 ? 1 : length;
    return length == 0 ? kNotDecoded : value;
}

} // namespace

char32_t FoldCase(char32_t c) {
    const CaseFoldPair* begin = kCaseFoldPairs;
    const CaseFoldPair* end = kCaseFoldPairs + kCaseFoldPairCount;
    const CaseFoldPair* found = std::lower_bound(
        begin, end, c, [](const CaseFoldPair& pair, char32_t value) { return pair.from < value; });
    return found != end && found->from == c ? found->to : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::size_t startA = i;
        const std::size_t startB = j;
        const char32_t ca = NextCodePoint(a, i);
        const char32_t cb = NextCodePoint(b, j);
        if (ca == kNotDecoded || cb == kNotDecoded) {
            if (ca != cb || a[startA] != b[startB]) {
                return false;
            }
            continue;
        }
        if (ca != cb && FoldCase(ca) != FoldCase(cb)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

} // namespace nimbra
