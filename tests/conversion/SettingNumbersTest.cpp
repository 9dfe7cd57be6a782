/*
 * Checks how setting texts become numbers: ToSettingFloat and ToSettingInt take the number a text
 * begins with, ignore the rest, and give 0 when there is none.
 */
#include "ConversionSettings.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace nimbra {
namespace {

// "0x10" is read as hexadecimal, the comma in "12,5" ends the number, and a full-width digit does
// not count as one.
TEST(SettingNumbersTest, FloatsTakeTheLongestLeadingNumber) {
    const struct {
        QString text;
        float expected;
    } cases[] = {
        {"595", 595.0f},  {"12.5abc", 12.5f}, {"abc", 0.0f},     {"", 0.0f},
        {" 7", 7.0f},     {"\t8", 8.0f},      {"-3.25", -3.25f}, {"+4", 4.0f},
        {"1e3", 1000.0f}, {"12,5", 12.0f},    {".5", 0.5f},      {"0x10", 16.0f},
        {"90°", 90.0f},   {"1e-50", 0.0f},    {"７", 0.0f},      {"5 6", 5.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToSettingFloat(c.text), c.expected) << c.text.toStdString();
    }
    EXPECT_EQ(ToSettingFloat("1e39"), INFINITY);
    EXPECT_EQ(ToSettingFloat("-1e300"), -INFINITY);
    // NaN equals nothing, itself included, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(ToSettingFloat("nan")));
}

// Fractions are cut off, not rounded, and values out of range stop at the nearest limit.
TEST(SettingNumbersTest, IntegersTakeTheLongestLeadingNumber) {
    const struct {
        QString text;
        int expected;
    } cases[] = {
        {"0°", 0},
        {"90°", 90},
        {"180°", 180},
        {"270°", 270},
        {"abc", 0},
        {"", 0},
        {" 7", 7},
        {"-90", -90},
        {"12.9", 12},
        {"°90", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToSettingInt(c.text), c.expected) << c.text.toStdString();
    }
}

} // namespace
} // namespace nimbra
