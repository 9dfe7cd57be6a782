#pragma once

#include <string_view>

namespace nimbra {

// The number conversions of a starting conversion, over UTF-8 text, with the C library's rules:
// leading white space is skipped and the longest leading number is taken ("90°" gives 90,
// "12.5abc" 12.5); a text that does not begin with a number gives 0, and the text ends at a NUL
// byte as a C string does. Unlike atof and atoi they do not depend on the process locale, and a
// value beyond the range of the result gives that range's limit (infinity for floats) instead
// of undefined behaviour.
float SettingFloatFromText(std::string_view utf8);
int SettingIntFromText(std::string_view utf8);

} // namespace nimbra
