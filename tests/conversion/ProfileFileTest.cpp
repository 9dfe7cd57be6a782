/*
 * Pins down the rules of a line-based INI reader and writer, first in memory and then on disk. A
 * document is built from raw bytes, looks values up by section and key, and changes single lines
 * while keeping the other bytes as they are. The file functions wrap this with reading, checking
 * and replacing a real file. The in-memory rules are largely tables of small inputs with their
 * exact results, so a new rule is usually one more row.
 */
#include "ProfileFile.h"

#include "QtPaths.h"
#include "TempDir.h"

#include <QFile>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nimbra {
namespace {

using nimbra::test::QPath;

// The marker text keeps an unreadable file apart from an empty one in the comparisons below.
QByteArray ReadAll(const std::string& path) {
    QFile file(QPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll();
}

void WriteAll(const std::string& path, const QByteArray& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
}

// The expected value is optional because a missing value and an empty one differ: "k=" gives an
// empty text, while "k" without an equals sign gives none.
struct LookupCase {
    const char* what;
    QByteArray content;
    QString section;
    QString key;
    std::optional<QString> expected;
};

// Lookup stops at the first match on both levels. With two [A] sections the key is sought in the
// first alone, even if just the second has it, and a bare "k" hides a later "k=2". A header
// without its closing bracket opens no section, so the keys after it belong to none.
TEST(ProfileDocumentTest, FindsValuesByTheWindowsRules) {
    const LookupCase cases[] = {
        {"names ignore case", "[width]\nsizewidth=600\n", "Width", "SizeWidth", "600"},
        {"case beyond ASCII", "[\xC3\x84rger]\n\xC3\x96l=1\n", QString::fromUtf8("\xC3\xA4RGER"),
         QString::fromUtf8("\xC3\xB6L"), "1"},
        {"first section wins", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "1"},
        {"only the first section is searched", "[A]\nx=1\n[A]\nk=2\n", "A", "k", std::nullopt},
        {"first key wins", "[A]\nk=1\nK=2\n", "A", "k", "1"},
        {"blanks around names and value", "  [ A ]  \n\t k \t=  v v \t\n", "A", "k", "v v"},
        {"CRLF line ends", "[A]\r\nk=v\r\n[B]\r\n", "A", "k", "v"},
        {"byte-order mark", "\xEF\xBB\xBF[A]\nk=v", "A", "k", "v"},
        {"quotes are part of the value", "[A]\nk=\"v\"\n", "A", "k", "\"v\""},
        {"comment lines are skipped", "[A]\n;k=1\nk=2\n", "A", "k", "2"},
        {"a key without value is found first", "[A]\nk\nk=2\n", "A", "k", std::nullopt},
        {"keys before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"header without bracket is a key", "[A\nk=1\n", "A", "k", std::nullopt},
        {"text after the bracket", "[A] junk\nk=1\n", "A", "k", "1"},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"value holding =", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"UTF-8 value", "[Rotate]\nRotate=90\xC2\xB0\n", "Rotate", "Rotate", QStringLiteral("90°")},
        {"missing section", "[B]\nk=1\n", "A", "k", std::nullopt},
        {"missing key", "[A]\nj=1\n", "A", "k", std::nullopt},
        {"key of the next section", "[A]\n[B]\nk=1\n", "A", "k", std::nullopt},
        {"empty file", "", "A", "k", std::nullopt},
    };
    for (const LookupCase& c : cases) {
        const ProfileDocument document(c.content);
        EXPECT_EQ(document.value(c.section, c.key), c.expected) << c.what;
    }
}

// A buffer of size n yields at most n - 1 characters: "abcdef" is whole at 7 and becomes "abcde"
// at 6. Size 0 has to give an empty text as well and must not turn into a negative length.
TEST(ProfileDocumentTest, ReadBufferKeepsOneLessThanItsSize) {
    const ProfileDocument document("[A]\nk=abcdef\n");
    EXPECT_EQ(document.readString(u"A", u"k", "dflt", 100), "abcdef");
    EXPECT_EQ(document.readString(u"A", u"k", "dflt", 7), "abcdef");
    EXPECT_EQ(document.readString(u"A", u"k", "dflt", 6), "abcde");
    EXPECT_EQ(document.readString(u"A", u"k", "dflt", 1), "");
    EXPECT_EQ(document.readString(u"A", u"k", "dflt", 0), "");
    EXPECT_EQ(document.readString(u"A", u"missing", "default", 100), "default");
    // The default is cut by the same rule as a stored value.
    EXPECT_EQ(document.readString(u"A", u"missing", "default", 4), "def");
}

// Holds the complete bytes before and after one write, so that an unwanted change anywhere in the
// file fails the case.
struct WriteCase {
    const char* what;
    QByteArray before;
    QString section;
    QString key;
    QString value;
    QByteArray after;
};

// A replaced value keeps the indentation, the key's spelling and the line end, but blanks after
// the old value go. A new key follows the last line with text in its section, ahead of blank
// lines. The value " new " written to "k = old" gives one blank after the equals sign, not two,
// and keeps its own closing blank.
TEST(ProfileDocumentTest, WritesTouchOnlyTheirLine) {
    const WriteCase cases[] = {
        {"new file", "", "A", "k", "v", "[A]\nk=v\n"},
        {"value replaced in place", "; note\n[A]\n  k = old  \n[B]\nz=1\n", "A", "k", "new",
         "; note\n[A]\n  k = new\n[B]\nz=1\n"},
        {"value with blanks of its own", "[A]\nk = old\r\n", "A", "k", " new ",
         "[A]\nk = new \r\n"},
        {"spelling of the file kept", "[a]\nK=1\n", "A", "k", "2", "[a]\nK=2\n"},
        {"key appended after the section's last line", "[A]\nx=1\n\n[B]\n", "A", "k", "v",
         "[A]\nx=1\nk=v\n\n[B]\n"},
        {"key appended after an unterminated last line", "[A]\nx=1", "A", "k", "v",
         "[A]\nx=1\nk=v\n"},
        {"key appended under a bare header", "[A]\n[B]\n", "A", "k", "v", "[A]\nk=v\n[B]\n"},
        {"section appended", "[B]\nz=1", "A", "k", "v", "[B]\nz=1\n[A]\nk=v\n"},
        {"CRLF kept for new lines", "[B]\r\nz=1\r\n", "A", "k", "v",
         "[B]\r\nz=1\r\n[A]\r\nk=v\r\n"},
        {"key without value gets one", "[A]\nk\n", "A", "k", "v", "[A]\nk=v\n"},
        {"empty value filled", "[A]\nk=\n", "A", "k", "v", "[A]\nk=v\n"},
        {"byte-order mark only", "\xEF\xBB\xBF", "A", "k", "v", "\xEF\xBB\xBF[A]\nk=v\n"},
        {"bytes that are not UTF-8 kept", "\xFF\xFE junk\n[A]\nk=1\n", "A", "k", "2",
         "\xFF\xFE junk\n[A]\nk=2\n"},
        {"only the first duplicate changes", "[A]\nk=1\nk=1\n", "A", "k", "2", "[A]\nk=2\nk=1\n"},
        {"UTF-8 written", "", "Rotate", "Rotate", QStringLiteral("270°"),
         "[Rotate]\nRotate=270\xC2\xB0\n"},
    };
    for (const WriteCase& c : cases) {
        ProfileDocument document(c.before);
        EXPECT_TRUE(document.setValue(c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(document.content(), c.after) << c.what;
    }
}

// Each refused name or value would read back as something else. The key "k=j" would become key k
// with value "j=v", ";k" a comment and "[k" no longer a plain key, while blanks around a name are
// lost on reading.
TEST(ProfileDocumentTest, RefusesWhatWouldPlantOtherLines) {
    const struct {
        QString section;
        QString key;
        QString value;
    } cases[] = {
        {"A", "k", "x\n[OutPath]\nFilePath=/etc/"},
        {"A", "k", "x\ry"},
        {"A", "k=j", "v"},
        {"A", "", "v"},
        {"A", " k", "v"},
        {"A", ";k", "v"},
        {"A", "[k", "v"},
        {"A", "k\n", "v"},
        {"A]", "k", "v"},
        {"", "k", "v"},
        {"A\nB", "k", "v"},
        {"A ", "k", "v"},
    };
    const QByteArray before = "[A]\nk=1\n";
    for (const auto& c : cases) {
        ProfileDocument document(before);
        EXPECT_FALSE(document.setValue(c.section, c.key, c.value))
            << c.section.toStdString() << "/" << c.key.toStdString();
        // A refusal must not leave a half-made change in the document.
        EXPECT_EQ(document.content(), before);
    }
}

// What comes back is the value without its outer blanks, so " padded\t" returns as "padded".
// Quotes, semicolons and brackets have no special meaning after the equals sign, and a U+FEFF
// inside a value is kept, unlike one at the start of the file.
TEST(ProfileDocumentTest, WrittenValuesReadBackUnchanged) {
    const QString values[] = {
        "plain", "\"quoted\"", "'single'",           "a=b",
        ";semi", "[x]",        QStringLiteral("0°"), QStringLiteral("中文 日本語"),
        "",      "%s%n",       " padded\t",          QString::fromUtf16(u"\uFEFFmark")};
    for (const QString& value : values) {
        ProfileDocument document("[A]\nk=old\n");
        ASSERT_TRUE(document.setValue(u"A", u"k", value));
        // Covers the other path through writing: here the section has to be added, while the call
        // before replaced an existing line.
        ASSERT_TRUE(document.setValue(u"New", u"k", value));
        const ProfileDocument reread(document.content());
        EXPECT_EQ(reread.value(u"A", u"k"), value.trimmed());
        EXPECT_EQ(reread.value(u"new", u"K"), value.trimmed());
        // The second write uses names in another case and finds the same line. Unchanged bytes
        // show that blanks do not pile up with repeated saves.
        ProfileDocument again(document.content());
        ASSERT_TRUE(again.setValue(u"a", u"K", value));
        EXPECT_EQ(again.content(), document.content()) << "writing twice changes nothing";
    }
}

// Missing is a status apart from Unusable, because a missing file may be created by a write while
// an unusable one must be left alone.
TEST(ProfileFileTest, MissingFileReadsAsEmptyAndIsCreated) {
    test::TempDir dir;
    const QString path = QPath(dir.file("OutPutSet.ini"));
    EXPECT_EQ(ReadProfileFile(path).status, ProfileFileContent::Status::Missing);
    EXPECT_EQ(ReadProfileString(path, u"A", u"k", "default", 100), "default");

    ASSERT_TRUE(WriteProfileString(path, "A", "k", "v"));
    EXPECT_EQ(ReadAll(dir.file("OutPutSet.ini")), "[A]\nk=v\n");
    EXPECT_EQ(ReadProfileString(path, u"a", u"K", "default", 100), "v");
}

TEST(ProfileFileTest, WritesByReplacingTheFileAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    const std::string file = dir.file("OutPutSet.ini");
    WriteAll(file, "; kept\n[A]\nk=1\n");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_TRUE(WriteProfileString(QPath(file), "A", "k", "2"));

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // The old file still exists while its replacement is being made, so both cannot have the same
    // inode number. Equal numbers would mean that the file was written in place.
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place";
    EXPECT_EQ(ReadAll(file), "; kept\n[A]\nk=2\n");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    // A temporary file left beside the target would make this two.
    EXPECT_EQ(entries, 1u);
}

TEST(ProfileFileTest, FailedWritesReportFalseAndKeepTheFile) {
    test::TempDir dir;
    // A path below a regular file cannot be created, even by root.
    WriteAll(dir.file("plain"), "x");
    EXPECT_FALSE(WriteProfileString(QPath(dir.file("plain/OutPutSet.ini")), "A", "k", "v"));
    // A missing parent folder is an error; writing does not create it.
    EXPECT_FALSE(WriteProfileString(QPath(dir.file("absent/OutPutSet.ini")), "A", "k", "v"));

    // A value that cannot be held leaves the existing file as it was.
    const std::string file = dir.file("OutPutSet.ini");
    WriteAll(file, "[A]\nk=1\n");
    // The first pair is valid and the second is refused for its line break. The file must not get
    // the 2 either, as a group of writes takes effect as a whole or not at all.
    EXPECT_FALSE(WriteProfileStrings(QPath(file), {{"A", "k", "2"}, {"B", "k", "line\nbreak"}}));
    EXPECT_EQ(ReadAll(file), "[A]\nk=1\n");

    // A file without any write permission is write-protected, also for root.
    for (const auto mode :
         {std::filesystem::perms::owner_read, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read}) {
        std::filesystem::permissions(file, mode);
        EXPECT_FALSE(WriteProfileString(QPath(file), "A", "k", "3"));
        EXPECT_EQ(ReadAll(file), "[A]\nk=1\n");
        // The protection itself has to survive the attempt, not just the content.
        EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
    }
}

TEST(ProfileFileTest, OnlyRegularFilesOfModestSizeAreUsed) {
    test::TempDir dir;
    const std::string fifo = dir.file("fifo.ini");
    // Opening a FIFO for reading normally waits for a writer, and there is none here. If the file
    // type were not dealt with first, the test would hang instead of fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadProfileFile(QPath(fifo)).status, ProfileFileContent::Status::Unusable);
    EXPECT_FALSE(WriteProfileString(QPath(fifo), "A", "k", "v"));

    EXPECT_EQ(ReadProfileFile(QPath(dir.path())).status, ProfileFileContent::Status::Unusable);
    EXPECT_FALSE(WriteProfileString(QPath(dir.path()), "A", "k", "v"));

    const std::string large = dir.file("large.ini");
    QByteArray content = "[A]\nk=1\n";
    // The two lines before take 8 bytes, so the file is 8 bytes over the limit.
    content.append(kMaxProfileFileSize, ';');
    WriteAll(large, content);
    // The key stands at the very start, yet the default comes back: a file that is too large is
    // rejected as a whole, not read up to the limit.
    EXPECT_EQ(ReadProfileString(QPath(large), u"A", u"k", "default", 100), "default");
    EXPECT_FALSE(WriteProfileString(QPath(large), "A", "k", "2"));
    EXPECT_EQ(ReadAll(large), content);

    const std::string limit = dir.file("limit.ini");
    // Exactly at the limit the file is still accepted, so the bound is inclusive.
    content.truncate(kMaxProfileFileSize);
    WriteAll(limit, content);
    EXPECT_EQ(ReadProfileString(QPath(limit), u"A", u"k", "default", 100), "1");
}

} // namespace
} // namespace nimbra
