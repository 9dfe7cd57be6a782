/*
 * Tests that AtomicOutputFile replaces its target only on commit, and what the folder and the
 * target look like afterwards. Most tests run twice, once for each kind of temporary file, and
 * list the folder to prove that nothing else stays in it. The order of syncs is observed by
 * defining fsync in this program: while syncLog is set, each call notes its descriptor and whether
 * the output already has the new content. The last test kills a writing child process to see what
 * it leaves.
 */
#include "AtomicOutputFile.h"

#include "PdfTools.h"
#include "PtlException.h"
#include "TempDir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Every fsync of this program is recorded, with what the synced descriptor was and whether the
// output under test had its new content at that moment. This program links the PDF layer
// statically, so its calls come here.
struct SyncEvent {
    std::string what;     // the descriptor's /proc link: a file, a folder, "... (deleted)"
    bool outputInPlace{}; // the output held the new content already
};
// Null turns recording off. The two strings below must be set before this pointer, as fsync reads
// them whenever it is not null.
std::vector<SyncEvent>* syncLog = nullptr;
std::string syncWatchedPath;
std::string syncNewContent;

} // namespace

// A definition in the program is used before the C library's, and C linkage gives it the name that
// callers look for.
extern "C" int fsync(int fd) {
    if (syncLog != nullptr) {
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so the length n is what bounds the string made from
        // target.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        std::string content;
        // An output that does not exist leaves content empty, which differs from the new text.
        // Only the first 256 bytes are read, enough for the short texts used here.
        if (FILE* f = std::fopen(syncWatchedPath.c_str(), "rb")) {
            char buffer[256];
            content.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        syncLog->push_back(
            {n > 0 ? std::string(target, size_t(n)) : "?", content == syncNewContent});
    }
    // Goes straight to the kernel, because a call to fsync here would call this function again
    // without end. The caller still gets the real result and errno.
    return int(::syscall(SYS_fsync, fd));
}

namespace nimbra::pdf {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // ASSERT_NE returns from this helper only, not from the test that called it, and it needs a
    // function returning void.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky.
    // stat follows symbolic links, so a link gives its target's mode.
    return st.st_mode & 07777;
}

// Names starting with a dot are listed too, so a leftover hidden temporary file shows. Sorting is
// needed because a directory is read in no fixed order.
std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// If opening or committing throws, out is destroyed on the way to the caller, so the tests can
// check the folder right after catching.
void WriteThroughAndCommit(const std::string& path, const std::string& text,
                           AtomicOutputFile::Temporary temporary) {
    AtomicOutputFile out(path, temporary);
    std::fwrite(text.data(), 1, text.size(), out.stream());
    out.commit();
}

using Temporary = AtomicOutputFile::Temporary;

class AtomicOutputFileTest : public testing::TestWithParam<Temporary> {
protected:
    TempDir dir;
};

// Renaming over a file needs write permission on its folder only, so the file's own 0444 would not
// stop a replacement: the refusal has to come from AtomicOutputFile.
TEST_P(AtomicOutputFileTest, AWriteProtectedFileIsRefusedAndKept) {
    const std::string output = dir.file("locked.pdf");
    WriteText(output, "old");
    ::chmod(output.c_str(), 0444);
    const std::string link = dir.file("link.pdf");
    // The link text is relative, so it resolves in the link's own folder. Writing through the link
    // must be refused just like writing to the file.
    fs::create_symlink("locked.pdf", link);
    for (const std::string& path : {output, link}) {
        try {
            WriteThroughAndCommit(path, "new", GetParam());
            ADD_FAILURE() << path << ": replaced";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PtlException::CannotWriteOutput) << e.what();
        }
        EXPECT_EQ(ReadText(output), "old");
        EXPECT_EQ(ModeOf(output), 0444u);
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"link.pdf", "locked.pdf"}));
    }
}

TEST_P(AtomicOutputFileTest, AReplacedFileKeepsItsPermissionBits) {
    // 0750 has execute bits, which a newly made data file would not get by itself, and 0200 cannot
    // be read by its owner.
    for (const mode_t mode : {0600u, 0640u, 0664u, 0750u, 0200u}) {
        const std::string output = dir.file("kept.pdf");
        WriteText(output, "old");
        ::chmod(output.c_str(), mode);
        WriteThroughAndCommit(output, "new", GetParam());
        // Must come before the chmod below, which overwrites the mode under test.
        EXPECT_EQ(ModeOf(output), mode) << std::oct << mode;
        ::chmod(output.c_str(), 0600); // readable for the check whoever runs it
        EXPECT_EQ(ReadText(output), "new") << std::oct << mode;
        fs::remove(output);
    }
    // A new file gets what the umask allows.
    const mode_t mask = ::umask(027);
    WriteThroughAndCommit(dir.file("new.pdf"), "new", GetParam());
    ::umask(mask);
    // The usual creation mode 0666 without the bits of 027 is 0640.
    EXPECT_EQ(ModeOf(dir.file("new.pdf")), 0640u);
}

TEST_P(AtomicOutputFileTest, ASymbolicLinkKeepsPointingAtTheReplacedFile) {
    // The target lives in another folder than the link, so a temporary file left in either place
    // is found by the two listings below.
    TempDir elsewhere;
    const std::string target = elsewhere.file("real.pdf");
    WriteText(target, "old");
    struct Case {
        const char* name;
        std::string linkText;
    } cases[] = {
        {"absolute", target},
        {"relative", fs::relative(target, dir.path()).string()},
    };
    for (const Case& c : cases) {
        const std::string link = dir.file("link.pdf");
        fs::create_symlink(c.linkText, link);
        WriteThroughAndCommit(link, std::string("new ") + c.name, GetParam());
        // A plain rename onto the link's path would put a regular file in its place and leave the
        // target old.
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(fs::read_symlink(link).string(), c.linkText) << c.name;
        EXPECT_EQ(ReadText(target), std::string("new ") + c.name);
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"link.pdf"})) << c.name;
        EXPECT_EQ(NamesIn(elsewhere.path()), (std::vector<std::string>{"real.pdf"})) << c.name;
        fs::remove(link);
    }
    // A link to a file not yet there: the file is made where the link points.
    const std::string dangling = dir.file("dangling.pdf");
    fs::create_symlink(elsewhere.file("later.pdf"), dangling);
    WriteThroughAndCommit(dangling, "later", GetParam());
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(ReadText(elsewhere.file("later.pdf")), "later");
}

// 255 bytes is the usual Linux limit for one name, so a temporary name made by adding to the
// output's name would be too long.
TEST_P(AtomicOutputFileTest, AnyNameOfUpTo255BytesWorks) {
    std::string name;
    for (int i = 0; i < 83; ++i) {
        name += "\xe5\x9b\xbe"; // a CJK character, three bytes in UTF-8
    }
    name += "ab.pdf";
    // 83 characters of three bytes are 249, and the ending adds 6.
    ASSERT_EQ(name.size(), 255u);
    const std::string output = dir.file(name);
    WriteThroughAndCommit(output, "first", GetParam());
    // The first write creates the file and this one replaces it, which can take different steps.
    WriteThroughAndCommit(output, "second", GetParam());
    EXPECT_EQ(ReadText(output), "second");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{name}));
}

TEST_P(AtomicOutputFileTest, TheFileIsOnDiskBeforeItAppearsAndTheFolderAfter) {
    for (const bool replacing : {false, true}) {
        const std::string output = dir.file("synced.pdf");
        if (replacing) {
            WriteText(output, "old");
        }
        std::vector<SyncEvent> log;
        syncWatchedPath = output;
        syncNewContent = "new";
        syncLog = &log;
        WriteThroughAndCommit(output, "new", GetParam());
        // Turned off before the assertions: log is local, and an ASSERT that returns early would
        // otherwise leave syncLog pointing to a dead vector.
        syncLog = nullptr;
        // First the new data, while the output is not yet it; then the folder, after.
        ASSERT_EQ(log.size(), 2u) << replacing;
        // If the name appeared before its data was synced, a crash could leave an empty or partial
        // file under it. The folder's sync then makes the new name itself durable.
        EXPECT_FALSE(log[0].outputInPlace) << log[0].what;
        EXPECT_NE(log[0].what, dir.path().string());
        EXPECT_TRUE(log[1].outputInPlace) << log[1].what;
        EXPECT_EQ(log[1].what, dir.path().string());
        fs::remove(output);
    }
}

TEST_P(AtomicOutputFileTest, UncommittedLeavesNothingAndTheOldFile) {
    const std::string output = dir.file("old.pdf");
    WriteText(output, "old");
    {
        AtomicOutputFile out(output, GetParam());
        std::fputs("partial", out.stream());
        // Pushes the text out of the stream's buffer, so there is real data in the temporary file
        // when the destructor drops it without a commit.
        std::fflush(out.stream());
    }
    EXPECT_EQ(ReadText(output), "old");
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"old.pdf"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicOutputFileTest,
                         testing::Values(Temporary::UnnamedWhereSupported, Temporary::Named),
                         [](const auto& info) {
                             return info.param == Temporary::Named ? "Named" : "Unnamed";
                         });

// Whether this folder's file system takes unnamed files.
bool TakesUnnamedFiles(const std::string& folder) {
    // O_TMPFILE takes the folder's path and fails where the file system does not support it. The
    // file made has no name, so closing it is all the cleanup needed.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

TEST(AtomicOutputFileKillTest, AKilledWriterLeavesNothingBehind) {
    TempDir dir;
    if (!TakesUnnamedFiles(dir.path().string())) {
        GTEST_SKIP() << "no O_TMPFILE on the file system of " << dir.path();
    }
    const std::string output = dir.file("book.pdf");
    // The child gets its own copy of the process, and SIGKILL cannot be caught, so neither
    // destructors nor exit handlers run. Only the kernel can clean up, which it does for a file
    // without a name when its last descriptor closes.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicOutputFile out(output);
        std::fputs("half of a large document", out.stream());
        std::fflush(out.stream());
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure that the child died while writing. If it ended in another way, the empty folder
    // would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{});
}

} // namespace
} // namespace nimbra::pdf
