/*
 * Turns a byte count into a short decimal size, dividing by 1000 until the rounded figure stays
 * below 1000 or the units run out.
 */
#include "FileSizeText.h"

#include <array>
#include <cstdio>

namespace nimbra {

std::string FileSizeText(uint64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    static constexpr std::array<const char*, 5> kUnits = {"kB", "MB", "GB", "TB", "PB"};
    // 12400000 bytes enter the loop as 12400.0 kB and leave it as 12.4 MB.
    double value = double(bytes) / 1000.0;
    size_t unit = 0;
    // 999.96 kB would print as "1000.0 kB": it is 1.0 MB.
    while (value >= 999.95 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

} // namespace nimbra
