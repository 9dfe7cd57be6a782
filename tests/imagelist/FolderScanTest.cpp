/*
 * Checks the two parts of a folder scan: the order of names and the choice of files. NaturalLess
 * is tried on a plain list of names, without touching the disk. ListFolderCandidates then runs on
 * a temporary folder that mixes ordinary files with ones it has to leave out, and on a path that
 * does not exist.
 */
#include "FolderScan.h"

#include "BmpFixtures.h"
#include "QtPaths.h"
#include "TempDir.h"

#include <QStringList>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nimbra {
namespace {

using nimbra::test::QPath;

// "x9" comes before "x010" because 9 is less than 10, and "page02b.png" follows "page2.png"
// because both runs are 2 and the next characters decide.
TEST(FolderScanTest, NaturalOrderComparesDigitRunsAsNumbersAndIgnoresCase) {
    QStringList names = {"page10.png", "Page2.png",   "page1.png",  "page02b.png",
                         "a.png",      "B.png",       "page2.png",  "x9",
                         "x010",       "\u00C4b.png", "\u00E4a.png"};
    std::sort(names.begin(), names.end(), NaturalLess);
    // Ä and ä fold alike, so the letters after them decide.
    EXPECT_EQ(names,
              (QStringList{"a.png", "B.png", "page1.png", "Page2.png", "page2.png", "page02b.png",
                           "page10.png", "x9", "x010", "\u00E4a.png", "\u00C4b.png"}));
}

TEST(FolderScanTest, SkipsFoldersHiddenReadOnlyAndSpecialFiles) {
    test::TempDir dir;
    for (const char* name : {"b2.bmp", "b10.bmp", ".hidden.bmp", "locked.bmp", "notes.txt"}) {
        test::WriteFileBytes(dir.file(name), {'x'});
    }
    ::chmod(dir.file("locked.bmp").c_str(), 0444);
    std::filesystem::create_directory(dir.path() / "sub");
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0666), 0);
    // A link to a regular file is offered under its own name, beside its target.
    std::filesystem::create_symlink(dir.file("b2.bmp"), dir.path() / "link.bmp");

    const QStringList found = ListFolderCandidates(QPath(dir.path()));
    // The probe decides what is an image; the scan offers every plain, visible, writable file.
    EXPECT_EQ(found, (QStringList{"b2.bmp", "b10.bmp", "link.bmp", "notes.txt"}));
}

TEST(FolderScanTest, MissingFolderGivesNothing) {
    EXPECT_TRUE(ListFolderCandidates("/nonexistent/nimbra").isEmpty());
}

} // namespace
} // namespace nimbra
