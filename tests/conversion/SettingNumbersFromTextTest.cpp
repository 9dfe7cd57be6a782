// The number rules over UTF-8 views, without Qt. The rules themselves are tested through
// ToSettingFloat and ToSettingInt in SettingNumbersTest.cpp; here, that a view is read to its
// end and no further, whatever follows it in memory.

#include "SettingNumbers.h"

#include <gtest/gtest.h>
#include <string_view>

namespace nimbra {
namespace {

TEST(SettingNumbersFromTextTest, ViewsEndWhereTheyEnd) {
    constexpr std::string_view digits = "1234.5678e2";
    const struct {
        std::string_view text;
        float expectedFloat;
        int expectedInt;
    } cases[] = {
        {digits.substr(0, 2), 12.0f, 12},
        {digits.substr(0, 6), 1234.5f, 1234},
        {digits.substr(0, 10), float(1234.5678), 1234}, // "e" without its exponent
        {digits, float(123456.78), 1234},
        {digits.substr(2, 3), 34.0f, 34},
        {digits.substr(0, 0), 0.0f, 0},
        {std::string_view("5\0"
                          "6",
                          3),
         5.0f, 5},
        {"90\xC2\xB0", 90.0f, 90},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingFloatFromText(c.text), c.expectedFloat) << c.text;
        EXPECT_EQ(SettingIntFromText(c.text), c.expectedInt) << c.text;
    }
}

} // namespace
} // namespace nimbra
