// The image list's order: sorting, moving, removing, the list keys, and duplicates.

#include "ListOrdering.h"

#include "ImageList.h"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

// The defaults let a test set just the field it sorts by and leave the others equal. Since the
// folder is the same by default, entries need different names to be accepted into one list.
ImageEntry Entry(const char* name, uint32_t rows = 0, uint32_t columns = 0, uint32_t type = 0,
                 const char* folder = "/images/") {
    ImageEntry entry;
    entry.fileName = QString::fromUtf8(name);
    entry.rows = rows;
    entry.columns = columns;
    entry.imageType = type;
    entry.folder = QString::fromUtf8(folder);
    return entry;
}

// Reads the names in list order, so one comparison checks both the content and the order.
QStringList Names(const ImageList& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        names << list.At(i)->fileName;
    }
    return names;
}

// An entry is identified by folder and file name together, compared exactly; its size and type
// play no part in these cases.
TEST(ImageListTest, DuplicatesAreExactIncludingLetterCase) {
    ImageList list;
    EXPECT_TRUE(list.Append(Entry("a.png")));
    EXPECT_FALSE(list.Append(Entry("a.png")));
    EXPECT_TRUE(list.Append(Entry("A.png")));                     // case counts
    EXPECT_TRUE(list.Append(Entry("a.png", 0, 0, 0, "/other/"))); // same name, other folder
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.IsDuplicate(QStringLiteral("/images/"), QStringLiteral("A.png")));
    // Removing an entry must also free its path for the duplicate check. Otherwise the same file
    // could not be added again, as the last line does.
    list.RemoveAt(0);
    EXPECT_FALSE(list.IsDuplicate(QStringLiteral("/images/"), QStringLiteral("a.png")));
    EXPECT_TRUE(list.Append(Entry("a.png")));
}

TEST(ImageListTest, PathsAreFolderFollowedByName) {
    ImageList list;
    list.Append(Entry("x.png", 0, 0, 0, "/a/"));
    list.Append(Entry("100%.png", 0, 0, 0, "/b c/"));
    // The argument is an upper limit: 5 gives both paths of this list, 1 gives only the first.
    EXPECT_EQ(list.Paths(5), (QStringList{"/a/x.png", "/b c/100%.png"}));
    EXPECT_EQ(list.Paths(1), (QStringList{"/a/x.png"}));
}

TEST(SortImagesTest, SameHeaderThreeTimesSortsAscendingDescendingAscending) {
    ImageList list;
    for (const char* name : {"b.png", "c.png", "a.png"}) {
        list.Append(Entry(name));
    }
    // The directions live outside the list, in the caller's hands, and SortImages updates them.
    // The same object must be passed on each call, or every sort would count as a first click and
    // be ascending.
    SortDirections directions;
    SortImages(list, directions, SortField::FileName);
    EXPECT_EQ(Names(list), (QStringList{"a.png", "b.png", "c.png"}));
    SortImages(list, directions, SortField::FileName);
    EXPECT_EQ(Names(list), (QStringList{"c.png", "b.png", "a.png"}));
    SortImages(list, directions, SortField::FileName);
    EXPECT_EQ(Names(list), (QStringList{"a.png", "b.png", "c.png"}));
}

// Sorting by name leaves the name field ascending, yet the first sorts by rows and by columns are
// ascending too. With one shared flag, the rows sort would have been descending and given b, a.
TEST(SortImagesTest, EachFieldKeepsItsOwnDirection) {
    ImageList list;
    list.Append(Entry("b", 10, 1));
    list.Append(Entry("a", 9, 2));
    SortDirections directions;
    SortImages(list, directions, SortField::FileName); // ascending
    SortImages(list, directions, SortField::Rows);     // first click on rows: ascending too
    EXPECT_EQ(Names(list), (QStringList{"a", "b"}));   // 9 before 10: numbers, not texts
    SortImages(list, directions, SortField::Columns);
    EXPECT_EQ(Names(list), (QStringList{"b", "a"}));
}

TEST(SortImagesTest, ASingleImageOnlyTogglesTheFlag) {
    ImageList list;
    list.Append(Entry("only.png"));
    SortDirections directions;
    // There is nothing to reorder, but the call still counts as the first click.
    SortImages(list, directions, SortField::Folder);
    EXPECT_TRUE(directions.IsAscending(SortField::Folder));
    list.Append(Entry("a", 0, 0, 0, "/z/"));
    list.Append(Entry("b", 0, 0, 0, "/a/"));
    // Descending by folder gives "/z/", "/images/", "/a/", so entry "a" comes first. Had the
    // earlier call not been counted, this sort would be ascending and put "b" there.
    SortImages(list, directions, SortField::Folder); // now descending
    EXPECT_EQ(Names(list).first(), QStringLiteral("a"));
}

TEST(SortImagesTest, NamesCompareByCodeUnitSoUpperCaseComesFirst) {
    ImageList list;
    for (const char* name : {"apple", "Zebra", "app", "Apple"}) {
        list.Append(Entry(name));
    }
    SortDirections directions;
    SortImages(list, directions, SortField::FileName);
    // Upper-case letters have smaller code units than lower-case ones ('Z' is 0x5A, 'a' is 0x61),
    // so "Zebra" precedes "app". A name that is the beginning of another comes before it.
    EXPECT_EQ(Names(list), (QStringList{"Apple", "Zebra", "app", "apple"}));
}

// The result is the new row of the moved image, for the caller to select. It is empty when nothing
// moved, either because the row is already at that end or because -1 says there is no selection.
TEST(MoveSelectedTest, UpAndDownStopAtTheEnds) {
    ImageList list;
    for (const char* name : {"a", "b", "c"}) {
        list.Append(Entry(name));
    }
    EXPECT_EQ(MoveSelectedUp(list, 0), std::nullopt);
    EXPECT_EQ(MoveSelectedUp(list, -1), std::nullopt);
    EXPECT_EQ(MoveSelectedDown(list, 2), std::nullopt);
    EXPECT_EQ(MoveSelectedDown(list, -1), std::nullopt);
    EXPECT_EQ(Names(list), (QStringList{"a", "b", "c"}));
    // Row 2 holds "c", which changes places with "b" and lands on row 1.
    EXPECT_EQ(MoveSelectedUp(list, 2), 1);
    EXPECT_EQ(Names(list), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(MoveSelectedDown(list, 0), 1);
    EXPECT_EQ(Names(list), (QStringList{"c", "a", "b"}));
}

// One row of the key table. A case that leaves out the expected action compares with a default
// ListKeyAction, the answer for a key that does nothing. The initializers name the fields and must
// keep this order.
struct KeyCase {
    const char* what;
    ListKey key;
    int selection; // -1: none
    int rows;
    bool converting = false;
    ListKeyAction expected{};
};

// The fixture is empty; it only ties the parameter type to the tests.
class ListKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ListKeyTest, GivesTheAction) {
    const KeyCase& c = GetParam();
    // The decision depends on the four arguments alone, so no list is needed. The text in the case
    // identifies it when a check fails.
    EXPECT_EQ(ActionForListKey(c.key, c.selection, c.rows, c.converting), c.expected) << c.what;
}

using Kind = ListKeyAction::Kind;
// The selection wraps at both ends: in three rows, Up from 0 gives 2 and Down from 2 gives 0.
// Without a selection, Down picks the first row but Up does nothing, and an empty list gives no
// action. The converting cases use row 1 of 3, where each of the three keys would otherwise act,
// so only the flag can explain the missing action.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListKeyTest,
    ::testing::Values(
        KeyCase{.what = "Delete removes the selection",
                .key = ListKey::Delete,
                .selection = 1,
                .rows = 3,
                .expected = {Kind::RemoveSelected, -1}},
        KeyCase{
            .what = "Delete without selection", .key = ListKey::Delete, .selection = -1, .rows = 3},
        KeyCase{.what = "Up moves up",
                .key = ListKey::Up,
                .selection = 2,
                .rows = 3,
                .expected = {Kind::Select, 1}},
        KeyCase{.what = "Up on the first row wraps",
                .key = ListKey::Up,
                .selection = 0,
                .rows = 3,
                .expected = {Kind::Select, 2}},
        KeyCase{.what = "Up without selection", .key = ListKey::Up, .selection = -1, .rows = 3},
        KeyCase{.what = "Down moves down",
                .key = ListKey::Down,
                .selection = 0,
                .rows = 3,
                .expected = {Kind::Select, 1}},
        KeyCase{.what = "Down on the last row wraps",
                .key = ListKey::Down,
                .selection = 2,
                .rows = 3,
                .expected = {Kind::Select, 0}},
        KeyCase{.what = "Down without selection selects the first",
                .key = ListKey::Down,
                .selection = -1,
                .rows = 3,
                .expected = {Kind::Select, 0}},
        KeyCase{.what = "Down in an empty list", .key = ListKey::Down, .selection = -1, .rows = 0},
        KeyCase{.what = "Up in an empty list", .key = ListKey::Up, .selection = -1, .rows = 0},
        KeyCase{.what = "other keys", .key = ListKey::Other, .selection = 1, .rows = 3},
        KeyCase{.what = "Delete while converting",
                .key = ListKey::Delete,
                .selection = 1,
                .rows = 3,
                .converting = true},
        KeyCase{.what = "Up while converting",
                .key = ListKey::Up,
                .selection = 1,
                .rows = 3,
                .converting = true},
        KeyCase{.what = "Down while converting",
                .key = ListKey::Down,
                .selection = 1,
                .rows = 3,
                .converting = true}));

} // namespace
} // namespace nimbra
