// Where the keys of a popup menu take its highlight.

#include "MenuKeys.h"

#include <gtest/gtest.h>

namespace nimbra::dialogs {
namespace {

// Both tables below name rows by their index in this whole list, so the hidden row 2 still counts
// and the last row is 4. Rows 0 and 1 share a first letter, and rows 3 and 4 share one that
// differs only in case, which the letter search relies on.
const std::vector<MenuRow> kRows = {
    {.text = QStringLiteral("Move up")},
    {.text = QStringLiteral("Move down")},
    {.text = QStringLiteral("Hidden"), .visible = false},
    {.text = QStringLiteral("Remove this image")},
    {.text = QStringLiteral("remove all images")},
};

TEST(MenuKeysTest, MovesStepOverHiddenRowsAndWrap) {
    struct Case {
        const char* what;
        int current;
        MenuMove move;
        int expected;
    };
    // A current row outside the list, such as -1 or 9, counts as no highlight: Next then gives the
    // first shown row, 0, and Previous from -1 gives the last, 4.
    const Case cases[] = {
        {.what = "down from none", .current = -1, .move = MenuMove::Next, .expected = 0},
        {.what = "up from none", .current = -1, .move = MenuMove::Previous, .expected = 4},
        {.what = "down", .current = 0, .move = MenuMove::Next, .expected = 1},
        {.what = "down over hidden", .current = 1, .move = MenuMove::Next, .expected = 3},
        {.what = "up over hidden", .current = 3, .move = MenuMove::Previous, .expected = 1},
        {.what = "down wraps", .current = 4, .move = MenuMove::Next, .expected = 0},
        {.what = "up wraps", .current = 0, .move = MenuMove::Previous, .expected = 4},
        {.what = "home", .current = 3, .move = MenuMove::First, .expected = 0},
        {.what = "end", .current = 1, .move = MenuMove::Last, .expected = 4},
        {.what = "out of range", .current = 9, .move = MenuMove::Next, .expected = 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoveMenuHighlight(kRows, c.current, c.move), c.expected) << c.what;
    }
    // With no shown row to land on, in an empty list or one whose only row is hidden, the answer
    // is -1.
    EXPECT_EQ(MoveMenuHighlight({}, -1, MenuMove::Next), -1);
    EXPECT_EQ(
        MoveMenuHighlight({{.text = QStringLiteral("x"), .visible = false}}, -1, MenuMove::Last),
        -1);
}

TEST(MenuKeysTest, ALetterGoesToTheNextShownItemStartingWithIt) {
    struct Case {
        const char* what;
        int current;
        char letter;
        int expected;
    };
    // The search starts after the current row and wraps: from row 1, 'm' passes rows 2 to 4 and
    // comes back to 0. A letter that no shown row starts with gives -1, not the current row.
    const Case cases[] = {
        {.what = "from none", .current = -1, .letter = 'm', .expected = 0},
        {.what = "the next one", .current = 0, .letter = 'm', .expected = 1},
        {.what = "wraps to the first", .current = 1, .letter = 'm', .expected = 0},
        {.what = "without regard to case", .current = 3, .letter = 'R', .expected = 4},
        {.what = "hidden rows are skipped", .current = -1, .letter = 'h', .expected = -1},
        {.what = "no item", .current = 0, .letter = 'z', .expected = -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuRowStartingWith(kRows, c.current, QChar::fromLatin1(c.letter)), c.expected)
            << c.what;
    }
}

} // namespace
} // namespace nimbra::dialogs
