/*
 * Orders names by walking both at once, one folded code unit or one whole digit run at a time.
 * NaturalCompare gives the three-way result and leaves digit runs to CompareNumbers, which moves
 * both positions on. NaturalLess settles the ties.
 */
#include "NaturalOrder.h"

#include "CaseFold.h"

namespace nimbra {

namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Compares the digit runs starting at a[i] and b[j] by value; advances both past their runs.
int CompareNumbers(std::u16string_view a, std::size_t& i, std::u16string_view b, std::size_t& j) {
    // Zeros are skipped first so that they do not count towards the run length: "007" and "7" both
    // leave one digit.
    while (i < a.size() && a[i] == u'0') {
        ++i;
    }
    while (j < b.size() && b[j] == u'0') {
        ++j;
    }
    const std::size_t startA = i;
    const std::size_t startB = j;
    while (i < a.size() && IsDigit(a[i])) {
        ++i;
    }
    while (j < b.size() && IsDigit(b[j])) {
        ++j;
    }
    const std::size_t lengthA = i - startA;
    const std::size_t lengthB = j - startB;
    // Without leading zeros the longer run is the larger number, so no conversion is needed and
    // runs of any length cannot overflow.
    if (lengthA != lengthB) {
        return lengthA < lengthB ? -1 : 1;
    }
    const int digits = a.substr(startA, lengthA).compare(b.substr(startB, lengthB));
    return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

// A UTF-16 code unit folded on its own: a surrogate stays as it is.
char16_t FoldUnit(char16_t unit) {
    return static_cast<char16_t>(FoldCase(unit));
}

int NaturalCompare(std::u16string_view a, std::u16string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const int byValue = CompareNumbers(a, i, b, j);
            if (byValue != 0) {
                return byValue;
            }
            continue;
        }
        const char16_t ca = FoldUnit(a[i]);
        const char16_t cb = FoldUnit(b[j]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One name is a prefix of the other here, and the shorter sorts first.
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

} // namespace

bool NaturalLess(std::u16string_view a, std::u16string_view b) {
    const int natural = NaturalCompare(a, b);
    // "a01" and "a1" tie naturally; the exact comparison puts "a01" first.
    return natural != 0 ? natural < 0 : a < b;
}

} // namespace nimbra
