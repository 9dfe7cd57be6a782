#include "SettingNumbers.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace nimbra {

namespace {

// The C locale, so that "12.5" reads as 12.5 whatever locale the program runs in.
locale_t CNumericLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

float SettingFloatFromText(std::string_view utf8) {
    const std::string text(utf8);
    const double value = ::strtod_l(text.c_str(), nullptr, CNumericLocale());
    // Narrowing a finite double beyond the float range is undefined; it means infinity here.
    if (value > double(FLT_MAX)) {
        return INFINITY;
    }
    if (value < -double(FLT_MAX)) {
        return -INFINITY;
    }
    return static_cast<float>(value);
}

int SettingIntFromText(std::string_view utf8) {
    const std::string text(utf8);
    const long value = ::strtol_l(text.c_str(), nullptr, 10, CNumericLocale());
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace nimbra
