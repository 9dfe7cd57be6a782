// Where a popup menu opens: at its anchor, moved back inside the work area of the screen.

#include "MenuPosition.h"

#include <QRect>
#include <gtest/gtest.h>

namespace nimbra {
namespace {

struct PositionCase {
    const char* what;
    QPoint anchor;
    QSize size;
    QPoint expected;
};

TEST(MenuPositionTest, KeepsTheMenuInsideTheWorkArea) {
    const QRect work(0, 30, 1280, 970); // a panel of 30 pixels at the top
    const PositionCase cases[] = {
        {"room enough", {100, 100}, {200, 120}, {100, 100}},
        {"near the right edge", {1200, 100}, {200, 120}, {1080, 100}},
        {"near the bottom edge", {100, 950}, {200, 120}, {100, 880}},
        {"near both", {1250, 990}, {200, 120}, {1080, 880}},
        {"taller than the work area", {100, 500}, {200, 970}, {100, 0}},
        {"wider than the work area", {500, 100}, {1400, 120}, {0, 100}},
        {"above the work area stays", {100, 5}, {200, 120}, {100, 5}},
        {"exactly at the edge", {1080, 880}, {200, 120}, {1080, 880}},
    };
    for (const PositionCase& c : cases) {
        EXPECT_EQ(dialogs::AdjustMenuPosition(c.anchor, c.size, work), c.expected) << c.what;
    }
}

} // namespace
} // namespace nimbra
