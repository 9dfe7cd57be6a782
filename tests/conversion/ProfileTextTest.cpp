// The profile text on its own, built without Qt: what only the UTF-8 form has (names and values
// as bytes, the read buffer counted in UTF-16 units over UTF-8, paths as bytes). The rules it
// shares with ProfileDocument are tested through that class in ProfileFileTest.cpp.

#include "ProfileText.h"

#include "TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nimbra {
namespace {

// Binary mode keeps the bytes and line ends as given, and truncation replaces an earlier file. The
// stream closes when the function returns, so the bytes are on disk before a test reads them.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Letters match without regard to case while other bytes match exactly: the name A FF finds the
// section "[a FF]", but a FE does not. The NUL row gives its lengths because a plain literal would
// end at the NUL; the escape is the three octal digits 000, so the 2 after it is a character of
// its own. Length 9 stops after that 2, so the value there runs to the end of the text with no
// line break.
TEST(ProfileTextTest, NamesAndValuesAreBytes) {
    const struct {
        const char* what;
        std::string content;
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    } cases[] = {
        {"a byte that is not UTF-8 names itself", "[a\xFF]\nk=1\n", "A\xFF", "k", "1"},
        {"and no other such byte", "[a\xFF]\nk=1\n", "a\xFE", "k", std::nullopt},
        {"nor the replacement character", "[a\xFF]\nk=1\n", "a\xEF\xBF\xBD", "k", std::nullopt},
        {"a cut sequence is no shorter name", "[A]\nk\xC3=1\n", "A", "k", std::nullopt},
        {"value bytes come back unchanged", "[A]\nk=a\xFF\xC3\xA9\xE2\x82\n", "A", "k",
         "a\xFF\xC3\xA9\xE2\x82"},
        {"U+FEFF at a value's start is kept", "[A]\nk=\xEF\xBB\xBFv\n", "A", "k", "\xEF\xBB\xBFv"},
        {"U+FEFF in a section name is part of it",
         "[\xEF\xBB\xBF"
         "A]\nk=1\n",
         "A", "k", std::nullopt},
        {"only the first byte-order mark is skipped", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\nk=1\n", "A",
         "k", std::nullopt},
        {"NUL is an ordinary byte", std::string("[A]\nk=1\0002\n", 9), "A", "k",
         std::string("1\0002", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileText(c.content).value(c.section, c.key), c.expected) << c.what;
    }
}

// A buffer of n units leaves room for n - 1, the last being kept for the terminator. The value of
// k is 2 + 2 + 1 = 5 units, so 6 holds all of it, 5 drops the "c", and 4 leaves 3 units, where the
// emoji would need a fourth and is dropped whole. Sizes of zero and below give an empty text.
TEST(ProfileTextTest, ReadBufferCountsUtf16Units) {
    // "ab", U+1F600 (two UTF-16 units), "c".
    const ProfileText text("[A]\nk=ab\xF0\x9F\x98\x80"
                           "c\nbad=\xFF\xE2\x82x\n");
    // The literals break off before "c" because it is a hex digit and would otherwise be read as
    // part of the escape in front of it.
    const struct {
        const char* key;
        int bufferSize;
        std::string expected;
    } cases[] = {
        {"k", 100,
         "ab\xF0\x9F\x98\x80"
         "c"},
        {"k", 6,
         "ab\xF0\x9F\x98\x80"
         "c"},
        {"k", 5, "ab\xF0\x9F\x98\x80"},
        {"k", 4, "ab"}, // the pair would be cut in half
        {"k", 3, "ab"},
        {"k", 1, ""},
        {"k", 0, ""},
        {"k", -1, ""},
        {"bad", 3, "\xFF\xE2"}, // one unit for each byte that starts no sequence
        {"bad", 4, "\xFF\xE2\x82"},
        {"missing", 4, "d\xC3\xA9\xE2\x82\xAC"},
        {"missing", 3, "d\xC3\xA9"},
    };
    // Every row passes the same default of three units, which only the "missing" rows bring out:
    // it is cut by the same count as a stored value, so a buffer of 3 loses the euro sign.
    for (const auto& c : cases) {
        EXPECT_EQ(text.readString("A", c.key, "d\xC3\xA9\xE2\x82\xAC", c.bufferSize), c.expected)
            << c.key << " " << c.bufferSize;
    }
}

// The names that "[A]" and "k" do not match have to be added, and the others replace "old". The
// value with a NUL needs its explicit length, or the string would end after "a".
TEST(ProfileTextTest, WritesBytesThatReadBackUnchanged) {
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"\xFF", "k", "v"},
        {"A", "k\xC3", "v"},
        {"A", "k", "\xFF\xFE v \xC3"},
        {"A", "k", std::string("a\0b", 3)},
        {"\xC3\x84rger", "\xC3\x96l", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        ProfileText text("[A]\nk=old\n");
        ASSERT_TRUE(text.setValue(c.section, c.key, c.value)) << c.section << "/" << c.key;
        // Reading back from a new object parses the written text again, so a value that was only
        // remembered by the writer would not pass.
        const ProfileText reread(text.content());
        EXPECT_EQ(reread.value(c.section, c.key), c.value) << c.section << "/" << c.key;
        // Here the second write starts from parsed text, as it would after saving and loading a
        // file.
        ProfileText again(text.content());
        ASSERT_TRUE(again.setValue(c.section, c.key, c.value));
        EXPECT_EQ(again.content(), text.content()) << "writing twice changes nothing";
    }
}

// Blanks that a write left at the end of a line, the next write of the same value would take
// away; so a write leaves none.
TEST(ProfileTextTest, WritingAValueTwiceGivesTheSameLine) {
    // The rows cover lines with and without "=". Where it is missing, the blanks after the key go
    // and "=" follows directly: "k", tab becomes "k=v". Where it is there, the blanks around it
    // stay, except that an empty value leaves none after it: "k = old" becomes "k =". Blanks that
    // belong to the value are written too, and the line keeps its own CRLF or LF.
    const struct {
        std::string before;
        std::string value;
        std::string after;
    } cases[] = {
        {"[A]\nk\t\n", "v", "[A]\nk=v\n"},
        {"[A]\nk \t\r\n[B]\n", "v", "[A]\nk=v\r\n[B]\n"},
        {"[A]\nk\t", "", "[A]\nk="},
        {"[A]\nk \n", " v ", "[A]\nk= v \n"},
        {"[A]\nk = old\n", "", "[A]\nk =\n"},
        {"[A]\nk =\t\r\n", "", "[A]\nk =\r\n"},
        {"[A]\nk = old \n", "new", "[A]\nk = new\n"},
    };
    for (const auto& c : cases) {
        ProfileText text(c.before);
        ASSERT_TRUE(text.setValue("A", "k", c.value));
        EXPECT_EQ(text.content(), c.after) << c.before;
        // This write goes to the same object, so it also checks that the state left by the first
        // write still finds the line.
        ASSERT_TRUE(text.setValue("A", "k", c.value));
        EXPECT_EQ(text.content(), c.after) << "second write of " << c.before;
    }
}

TEST(ProfileTextFileTest, PathsAreBytesAndOnlyRegularFilesAreRead) {
    test::TempDir dir;
    const std::string settings = "[A]\nk=1\n";
    WriteAll(dir.file("plain.ini"), settings);
    WriteAll(dir.file("name\xFF.ini"), settings);
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait for ever.
    // The test can finish only if the reader avoids that, both directly and through the link.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("plain.ini").c_str(), dir.file("link-to-file").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("absent").c_str(), dir.file("dangling").c_str()), 0);
    // The settings take 8 bytes, so this file is exactly kMaxProfileFileSize long and must still
    // be read; the next one is a single byte longer and must be refused.
    WriteAll(dir.file("limit.ini"), settings + std::string(kMaxProfileFileSize - 8, ';'));
    WriteAll(dir.file("large.ini"), settings + std::string(kMaxProfileFileSize - 7, ';'));

    // Missing is kept for a path where nothing is found, a dangling link included. A path that
    // goes through a regular file, as "plain.ini/below" does, is Unusable instead, and so is a
    // folder.
    const struct {
        std::string name;
        ProfileFileStatus status;
    } cases[] = {
        {"plain.ini", ProfileFileStatus::Read},
        {"name\xFF.ini", ProfileFileStatus::Read},
        {"link-to-file", ProfileFileStatus::Read},
        {"limit.ini", ProfileFileStatus::Read},
        {"absent", ProfileFileStatus::Missing},
        {"dangling", ProfileFileStatus::Missing},
        {"fifo", ProfileFileStatus::Unusable},
        {"link-to-fifo", ProfileFileStatus::Unusable},
        {"large.ini", ProfileFileStatus::Unusable},
        {"plain.ini/below", ProfileFileStatus::Unusable},
        {".", ProfileFileStatus::Unusable},
    };
    for (const auto& c : cases) {
        const ProfileTextFile file = ReadProfileTextFile(dir.file(c.name));
        EXPECT_EQ(file.status, c.status) << c.name;
        // A file that was not read must give a text without values, even "large.ini", whose first
        // lines hold the key.
        const bool read = c.status == ProfileFileStatus::Read;
        EXPECT_EQ(file.text.value("A", "k"), read ? std::optional<std::string>("1") : std::nullopt)
            << c.name;
    }
}

} // namespace
} // namespace nimbra
