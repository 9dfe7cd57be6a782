/*
 * Builds real containers (column, row and stack) from a table of cases and checks the size hint
 * and the child rectangles their layout computes. Each case creates a container, fills it through
 * MakeChild, compares the hint, then applies a rectangle and compares the geometry of the visible
 * children. The layout is driven directly, so no window has to be shown. The expected numbers are
 * literals, so a change to the gap, padding or rounding rules has to be carried into the table.
 */
#include "SkinLayout.h"

#include "ContainerUI.h"

#include <QApplication>
#include <QLayout>
#include <gtest/gtest.h>
#include <vector>

namespace nimbra::ui {
namespace {

// One child of the container under test. A child without a fixed size in some direction is a
// nested container around a fixed 30 x 10 control, so that its size hint is known: 30 x 10.
struct Child {
    // 0 means not fixed: the child then fills the width in a column or stack, and shares the
    // leftover width in a row.
    int fixedWidth = 0;
    int fixedHeight = 0;
    QMargins padding{};
    bool isFloat = false;
    // Counted from the inset corner: (10, 10) under an inset of (1, 2) lands at (11, 12). A fixed
    // size wins over the one given here, so width 20 becomes 50.
    QRect floatPos{};
    bool hidden = false;
    QRect expected{}; // where the child lands; not checked for hidden children
};

struct LayoutCase {
    const char* name;
    // A function, not a ready container: the table is built before main, and Qt allows no widget
    // before a QApplication exists.
    CContainerUI* (*make)();
    QRect rect;
    QMargins inset{};
    int childPadding = 0;
    std::vector<Child> children{};
    // Sizes add up along the flow, and the largest child counts across it; hidden and floating
    // children are left out. First case: width 4 + 50 = 54, height 5 + 8 + 22 + 10 + 12 = 57.
    QSize expectedHint{};
};

CControlUI* MakeChild(const Child& spec) {
    auto* nested = new CVerticalLayoutUI();
    auto* content = new CControlUI();
    content->SetFixedWidth(30);
    content->SetFixedHeight(10);
    nested->Add(content);
    nested->SetFixedWidth(spec.fixedWidth);
    nested->SetFixedHeight(spec.fixedHeight);
    nested->SetPadding(spec.padding);
    nested->SetFloat(spec.isFloat, spec.floatPos);
    return nested;
}

// In the first case the inset leaves 95 of 100 in height; less 20 fixed, 4 padding and two gaps of
// 4, 63 remain and split into 31 and 32. In the row, 300 - 40 - 6 - 4 = 250 gives 125 each. In the
// short column the fixed 50 exceed 30, so the share is 0 and the last child runs past the bottom
// edge.
const LayoutCase kCases[] = {
    {.name = "column: fixed and shared heights, padding, a hidden and a floating child",
     .make = []() -> CContainerUI* { return new CVerticalLayoutUI(); },
     .rect = QRect(0, 0, 200, 100),
     .inset = QMargins(1, 2, 3, 3),
     .childPadding = 4,
     .children =
         {
             {.fixedHeight = 20, .padding = QMargins(5, 1, 5, 1), .expected = {6, 3, 186, 20}},
             {.expected = {1, 28, 196, 31}},
             // The last shared child takes what the division left over.
             {.fixedWidth = 50, .padding = QMargins(0, 0, 0, 2), .expected = {1, 63, 50, 32}},
             {.fixedHeight = 500, .hidden = true},
             {.fixedWidth = 50,
              .isFloat = true,
              .floatPos = QRect(10, 10, 20, 20),
              .expected = {11, 12, 50, 20}},
         },
     .expectedHint = QSize(54, 57)},
    {.name = "row: fixed and shared widths, padding",
     .make = []() -> CContainerUI* { return new CHorizontalLayoutUI(); },
     .rect = QRect(0, 0, 300, 50),
     .childPadding = 2,
     .children =
         {
             {.fixedWidth = 40, .padding = QMargins(3, 0, 3, 0), .expected = {3, 0, 40, 50}},
             {.expected = {48, 0, 125, 50}},
             {.fixedHeight = 20, .padding = QMargins(0, 5, 0, 0), .expected = {175, 5, 125, 20}},
         },
     .expectedHint = QSize(110, 25)},
    {.name = "stack: every child on the whole area less its padding, floats at their place",
     .make = []() -> CContainerUI* { return new CContainerUI(); },
     .rect = QRect(0, 0, 100, 80),
     .childPadding = 7, // no gaps in a stack
     .children =
         {
             {.padding = QMargins(2, 3, 4, 5), .expected = {2, 3, 94, 72}},
             {.fixedWidth = 30,
              .fixedHeight = 40,
              .padding = QMargins(1, 1, 1, 1),
              .expected = {1, 1, 30, 40}},
             {.isFloat = true, .floatPos = QRect(5, 5, 10, 10), .expected = {5, 5, 10, 10}},
         },
     .expectedHint = QSize(36, 42)},
    {.name = "column too short: fixed children keep their size, shared ones get none",
     .make = []() -> CContainerUI* { return new CVerticalLayoutUI(); },
     .rect = QRect(0, 0, 60, 30),
     .children =
         {
             {.fixedHeight = 25, .expected = {0, 0, 60, 25}},
             {.expected = {0, 25, 60, 0}},
             {.fixedHeight = 25, .expected = {0, 25, 60, 25}},
         },
     .expectedHint = QSize(30, 60)},
};

TEST(SkinLayoutTest, MeasuresAndPlacesChildrenByFixedSizePaddingAndFloat) {
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CContainerUI> container(c.make());
        container->SetInset(c.inset);
        container->SetChildPadding(c.childPadding);
        std::vector<CControlUI*> children;
        for (const Child& spec : c.children) {
            children.push_back(MakeChild(spec));
            container->Add(children.back());
            children.back()->SetVisible(!spec.hidden);
        }
        QLayout* layout = container->GetWidget()->layout();
        // Fails for a missing layout too, as dynamic_cast of null gives null, and stops before
        // layout is dereferenced.
        ASSERT_NE(dynamic_cast<SkinLayout*>(layout), nullptr);
        EXPECT_EQ(layout->sizeHint(), c.expectedHint);
        layout->setGeometry(c.rect);
        for (size_t i = 0; i < children.size(); ++i) {
            if (!c.children[i].hidden) {
                EXPECT_EQ(children[i]->GetWidget()->geometry(), c.children[i].expected)
                    << "child " << i;
            }
        }
    }
}

} // namespace
} // namespace nimbra::ui
