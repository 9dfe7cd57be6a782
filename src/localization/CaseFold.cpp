#include "CaseFold.h"

#include "CaseFoldTable.h"

#include <algorithm>
#include <cstdint>

namespace nimbra {

namespace {

constexpr char32_t kNotDecoded = 0xFFFFFFFF;

// The code point starting at text[pos], advancing pos past it; a byte that starts no valid
// sequence (a stray continuation byte, a cut, overlong or surrogate sequence) is returned as
// kNotDecoded with pos advanced by one.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    }
    if (length == 0 || pos + length > text.size()) {
        ++pos;
        return kNotDecoded;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kNotDecoded;
        }
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kNotDecoded;
    }
    pos += length;
    return value;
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
