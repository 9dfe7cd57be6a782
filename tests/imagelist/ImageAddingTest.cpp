// Adding images by folder scan and by drop: which files join the list, in which order, and
// which messages the user sees.

#include "ImageAdding.h"

#include "PngFixtures.h"
#include "QtPaths.h"
#include "TempDir.h"

#include <QFile>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using test::QPath;
using test::TempDir;

// The default width and height differ, so a mix-up of rows and columns cannot pass unseen.
void MakePng(const fs::path& path, uint32_t width = 4, uint32_t height = 3) {
    test::PngSpec spec;
    spec.width = width;
    spec.height = height;
    test::WritePng(path.string(), spec);
}

// The stream is a temporary, so the file is flushed and closed at the end of this statement,
// before a test reads it.
void MakeText(const fs::path& path) {
    std::ofstream(path) << "not an image";
}

QStringList Names(const ImageList& list) {
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        names << list.At(i)->fileName;
    }
    return names;
}

// Collects message ids in the order they are shown. The sink holds a pointer to this object, so
// the object must outlive the sink and must not be moved while the sink is in use.
struct Recorded {
    std::vector<unsigned> messages;
    MessageSink Sink() {
        return [this](unsigned id) { messages.push_back(id); };
    }
};

// The folder keeps its closing slash, so folder followed by file name gives the path again.
// Nothing is probed here, which is why the type is the not-probed value and the rows are 0.
TEST(RecordForPathTest, SplitsAtTheLastSlash) {
    const ImageEntry record = RecordForPath(QStringLiteral("/a b/c/100%.png"));
    EXPECT_EQ(record.folder, QStringLiteral("/a b/c/"));
    EXPECT_EQ(record.fileName, QStringLiteral("100%.png"));
    EXPECT_EQ(record.imageType, kImageTypeNotProbed);
    EXPECT_EQ(record.rows, 0u);
}

// Four files pass the scan (three PNGs and the text file) and three of them turn out to be images.
// The hidden file, the one without write permission and the one in the subfolder never become
// candidates.
TEST(ScanFolderTest, AddsTheImagesDirectlyInTheFolderInNaturalOrder) {
    TempDir dir;
    MakePng(dir.path() / "page10.png");
    MakePng(dir.path() / "page2.png", 9, 7);
    MakePng(dir.path() / "Page1.png");
    MakePng(dir.path() / ".hidden.png");
    MakePng(dir.path() / "locked.png");
    fs::permissions(dir.path() / "locked.png", fs::perms::owner_read | fs::perms::group_read);
    MakeText(dir.path() / "notes.txt");
    fs::create_directory(dir.path() / "sub");
    MakePng(dir.path() / "sub" / "inner.png");

    ImageList list;
    JobProgress progress;
    EXPECT_EQ(ScanFolder(list, QPath(dir.path()), &progress), 3);
    EXPECT_EQ(Names(list), (QStringList{"Page1.png", "page2.png", "page10.png"}));
    const ImageEntry second = *list.At(1);
    // The stored folder ends in a slash although the path passed in has none. The second scan
    // below passes the slash itself and must arrive at the same text, or the duplicates would not
    // be recognised.
    EXPECT_EQ(second.folder, QPath(dir.path()) + u'/');
    EXPECT_EQ(second.rows, 7u);
    EXPECT_EQ(second.columns, 9u);
    EXPECT_EQ(second.imageType, 0u);
    // Files that prove not to be images still count as done, so the progress reaches its total.
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_EQ(progress.total.load(), 4); // the text file is a candidate too

    // A second scan finds nothing new and says so by its count.
    EXPECT_EQ(ScanFolder(list, QPath(dir.path()) + u'/'), 0);
    EXPECT_EQ(list.Count(), 3);
}

TEST(ScanFolderTest, AFolderThatCannotBeReadGivesNothing) {
    ImageList list;
    EXPECT_EQ(ScanFolder(list, QStringLiteral("/no/such/folder")), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(AddDroppedPathsTest, ASecondFileAlreadyListedGivesOneMessage) {
    TempDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        MakePng(dir.path() / name);
    }
    ImageList list;
    // This record enters the list before the drop, so it stays first in the expected order.
    list.Append(RecordForPath(QPath(dir.path() / "b.png")));
    Recorded recorded;
    AddDroppedPaths(
        list,
        {QPath(dir.path() / "a.png"), QPath(dir.path() / "b.png"), QPath(dir.path() / "c.png")},
        recorded.Sink());
    // The duplicate in the middle of the drop does not end it: c.png is still added after b.png
    // was refused.
    EXPECT_EQ(Names(list), (QStringList{"b.png", "a.png", "c.png"}));
    EXPECT_EQ(recorded.messages, std::vector<unsigned>{kMsgAlreadyListed});
}

TEST(AddDroppedPathsTest, FoldersAreScannedFilesProbedAndBadFilesSkippedSilently) {
    TempDir dir;
    fs::create_directories(dir.path() / "scans" / "more");
    MakePng(dir.path() / "scans" / "1.png");
    MakePng(dir.path() / "scans" / "more" / "2.png");
    MakeText(dir.path() / "broken.png");
    MakePng(dir.path() / "locked.png");
    // A folder scan would pass over a file without write permission, but a file dropped by name is
    // accepted.
    fs::permissions(dir.path() / "locked.png", fs::perms::owner_read);
    fs::create_directory(dir.path() / "empty");

    ImageList list;
    Recorded recorded;
    // The paths are handled in the order given. Scanning "scans" does not descend into "more", so
    // 2.png joins only when that folder's own turn comes, after locked.png.
    AddDroppedPaths(list,
                    {QPath(dir.path() / "scans"), QPath(dir.path() / "broken.png"),
                     QPath(dir.path() / "locked.png"), QPath(dir.path() / "empty"),
                     QPath(dir.path() / "scans" / "more")},
                    recorded.Sink());
    // Only the folder's own image, then the read-only file dropped by itself, then the
    // subfolder dropped as well; the empty folder gives message 174.
    EXPECT_EQ(Names(list), (QStringList{"1.png", "locked.png", "2.png"}));
    // There is exactly one message, which also shows that broken.png was skipped without one.
    EXPECT_EQ(recorded.messages, std::vector<unsigned>{kMsgNoNewImage});
}

TEST(AddDroppedPathsTest, AFolderWhoseImagesAreAllListedGivesMessage174) {
    TempDir dir;
    MakePng(dir.path() / "x.png");
    ImageList list;
    Recorded recorded;
    AddDroppedPaths(list, {QPath(dir.path())}, recorded.Sink());
    // The first drop adds x.png silently. The second finds only a listed image and reports that
    // the folder gave nothing new, not that a file is already listed, as it would for a file
    // dropped by itself.
    AddDroppedPaths(list, {QPath(dir.path())}, recorded.Sink());
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(recorded.messages, std::vector<unsigned>{kMsgNoNewImage});
}

// The return value tells the caller whether the record was taken. The message goes out only on
// refusal, so two calls leave one id in the recorder.
TEST(AppendEntryTest, ADuplicateShowsMessage178AndLeavesTheList) {
    ImageList list;
    Recorded recorded;
    const ImageEntry record = RecordForPath(QStringLiteral("/x/y.png"));
    EXPECT_TRUE(AppendEntry(list, record, recorded.Sink()));
    EXPECT_FALSE(AppendEntry(list, record, recorded.Sink()));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(recorded.messages, std::vector<unsigned>{kMsgAlreadyListed});
}

} // namespace
} // namespace nimbra
