/*
 * Checks the geometry of a window frame: which part of the frame a point falls on, which edges a
 * sizing hit drags, and the region that rounds the corners. Each row of the hit tables becomes a
 * HitTestInput through InputFor and runs under the dialog rules or the main window rules, so the
 * two tables show where the rule sets differ. The outline tests probe the returned region point by
 * point.
 */
#include "FrameGeometry.h"

#include "SkinValues.h"

#include <gtest/gtest.h>

namespace nimbra::ui {
namespace {

struct HitCase {
    QPoint point;
    const char* controlClass; // null: no control under the point
    bool maximized;
    HitCode expected;
};

// The tables share a 200 by 100 client area with a sizing band 4 pixels wide. The caption string
// starts with the left, top and right insets. The parsed value is dereferenced unchecked, so the
// string must parse.
HitTestInput InputFor(const HitCase& c, const char* caption = "0,0,0,30") {
    HitTestInput input;
    input.clientSize = QSize(200, 100);
    input.point = c.point;
    input.sizeBox = QMargins(4, 4, 4, 4);
    input.captionRect = *ParseLtrb(QString::fromLatin1(caption));
    input.maximized = c.maximized;
    if (c.controlClass != nullptr) {
        input.controlClass = QString::fromLatin1(c.controlClass);
    }
    return input;
}

// The right and bottom bands begin past the size minus 4: x 197 is TopRight while 196 is still
// Top, and y 97 is Bottom while 96 is Client. The caption ends before y 30. The case of a class
// name does not matter here, as buttonui gives Client just like ButtonUI.
TEST(HitTest, DialogRules) {
    const HitCase cases[] = {
        {{1, 1}, "LabelUI", false, HitCode::TopLeft},
        {{100, 1}, "LabelUI", false, HitCode::Top},
        {{197, 1}, "LabelUI", false, HitCode::TopRight},
        {{196, 1}, "LabelUI", false, HitCode::Top},
        {{1, 50}, "LabelUI", false, HitCode::Left},
        {{197, 50}, "LabelUI", false, HitCode::Right},
        {{1, 97}, "LabelUI", false, HitCode::BottomLeft},
        {{100, 97}, "LabelUI", false, HitCode::Bottom},
        {{199, 99}, "LabelUI", false, HitCode::BottomRight},
        {{100, 96}, "LabelUI", false, HitCode::Client},
        {{100, 20}, "LabelUI", false, HitCode::Caption},
        {{100, 20}, "VerticalLayoutUI", false, HitCode::Caption},
        {{100, 20}, "TextUI", false, HitCode::Caption},
        {{100, 20}, "ButtonUI", false, HitCode::Client},
        {{100, 20}, "buttonui", false, HitCode::Client},
        {{100, 20}, "OptionUI", false, HitCode::Client},
        {{100, 20}, nullptr, false, HitCode::Client},
        {{100, 30}, "LabelUI", false, HitCode::Client},
        {{100, 50}, "LabelUI", false, HitCode::Client},
        // Maximised: no sizing borders, the band belongs to the caption test.
        {{1, 1}, "LabelUI", true, HitCode::Caption},
        {{1, 50}, "LabelUI", true, HitCode::Client},
        {{100, 98}, "LabelUI", true, HitCode::Client},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(HitTest(InputFor(c), DialogHitRules()), c.expected)
            << c.point.x() << "," << c.point.y() << " " << (c.controlClass ? c.controlClass : "-")
            << (c.maximized ? " maximised" : "");
    }
}

// These rules have no sizing bands, so the corner point 1,1 is Caption and 1,99 is Client. Class
// names must match in case: TextUI takes the point from the caption, textui does not.
TEST(HitTest, MainWindowRules) {
    const HitCase cases[] = {
        {{1, 1}, "LabelUI", false, HitCode::Caption},
        {{199, 1}, "LabelUI", false, HitCode::Caption},
        {{1, 99}, "LabelUI", false, HitCode::Client},
        {{1, 50}, "LabelUI", false, HitCode::Client},
        {{100, 20}, "TextUI", false, HitCode::Client},
        {{100, 20}, "textui", false, HitCode::Caption},
        {{100, 20}, "ButtonUI", false, HitCode::Client},
        {{100, 20}, "OptionUI", false, HitCode::Client},
        {{100, 20}, "EditUI", false, HitCode::Caption},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(HitTest(InputFor(c), MainWindowHitRules()), c.expected)
            << c.point.x() << "," << c.point.y() << " " << c.controlClass;
    }
}

// With the caption 10,5,20,30 on a width of 200, the band covers x 10 to 179, as 200 - 20 = 180 is
// the first column outside it, and it starts at y 5.
TEST(HitTest, CaptionLeftAndRightAreInsets) {
    const struct {
        int x;
        int y;
        HitCode expected;
    } cases[] = {
        {9, 20, HitCode::Client},   {10, 20, HitCode::Caption}, {179, 20, HitCode::Caption},
        {180, 20, HitCode::Client}, {50, 4, HitCode::Client},   {50, 5, HitCode::Caption},
    };
    for (const auto& c : cases) {
        const HitCase hit{{c.x, c.y}, "LabelUI", false, HitCode::Client};
        HitTestInput input = InputFor(hit, "10,5,20,30");
        // Without a sizing band only the caption rectangle and the control class decide the
        // result.
        input.sizeBox = QMargins();
        EXPECT_EQ(HitTest(input, DialogHitRules()), c.expected) << c.x << "," << c.y;
    }
}

TEST(HitTest, SizingCodesMapToEdges) {
    EXPECT_EQ(EdgesOf(HitCode::TopLeft), Qt::TopEdge | Qt::LeftEdge);
    EXPECT_EQ(EdgesOf(HitCode::BottomRight), Qt::BottomEdge | Qt::RightEdge);
    EXPECT_EQ(EdgesOf(HitCode::Right), Qt::RightEdge);
    // Hits that do not size the window give an empty edge set.
    EXPECT_EQ(EdgesOf(HitCode::Caption), Qt::Edges());
    EXPECT_EQ(EdgesOf(HitCode::Client), Qt::Edges());
}

TEST(Outline, NoneForSquareCornersOrAMinimisedWindow) {
    EXPECT_FALSE(RoundedOutline({100, 50}, {0, 0}, false).has_value());
    EXPECT_FALSE(RoundedOutline({100, 50}, {6, 6}, true).has_value());
    EXPECT_FALSE(TopRoundedOutline({100, 50}, {0, 0}, false).has_value());
    EXPECT_FALSE(TopRoundedOutline({100, 50}, {6, 6}, true).has_value());
    // A corner of 0 by 4 still gets an outline: one zero radius does not make it square.
    EXPECT_TRUE(RoundedOutline({100, 50}, {0, 4}, false).has_value());
}

TEST(Outline, RoundsAllFourCornersOfDialogsAndMenus) {
    const struct {
        QSize size;
        QSize corner;
    } cases[] = {{{100, 50}, {6, 6}}, {{160, 90}, {3, 3}}, {{300, 200}, {20, 10}}};
    for (const auto& c : cases) {
        const QRegion r = *RoundedOutline(c.size, c.corner, false);
        const int w = c.size.width();
        const int h = c.size.height();
        // The region reaches one pixel past the size: 100 by 50 gives a bounding rectangle of 101
        // by 51, so w and h are its last column and row and the points below may use them.
        EXPECT_EQ(r.boundingRect(), QRect(0, 0, w + 1, h + 1));
        for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
            EXPECT_FALSE(r.contains(corner)) << corner.x() << "," << corner.y();
        }
        for (const QPoint inside :
             {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w, h / 2), QPoint(w / 2, h),
              QPoint(w / 2, h / 2), QPoint(c.corner.width(), c.corner.height())}) {
            EXPECT_TRUE(r.contains(inside)) << inside.x() << "," << inside.y();
        }
    }
}

TEST(Outline, MainWindowKeepsSquareBottomCorners) {
    const QRegion r = *TopRoundedOutline({120, 80}, {6, 6}, false);
    EXPECT_EQ(r.boundingRect(), QRect(0, 0, 121, 81));
    EXPECT_FALSE(r.contains(QPoint(0, 0)));
    EXPECT_FALSE(r.contains(QPoint(120, 0)));
    EXPECT_TRUE(r.contains(QPoint(0, 80)));
    EXPECT_TRUE(r.contains(QPoint(120, 80)));
    EXPECT_TRUE(r.contains(QPoint(60, 0)));
    // The curve has ended 6 pixels down, so the left edge is whole at y 6.
    EXPECT_TRUE(r.contains(QPoint(0, 6)));
}

} // namespace
} // namespace nimbra::ui
