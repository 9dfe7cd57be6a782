/*
 * Checks where skin files may be read from: a named archive, an archive held in memory, or loose
 * files in the resource folder. The source is program-wide state, set through SetResourcePath and
 * SetResourceZip and then queried with ReadSkinFile, which gives an empty optional for whatever it
 * can't or won't read. The fixture resets that state after each of its tests, so that none depends
 * on the order they run in.
 */
#include "SkinResources.h"

#include "QtPaths.h"
#include "SkinArchive.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace nimbra::ui {
namespace {

using nimbra::test::QPath;

// Accepted names are plain relative paths with forward slashes. Empty names, "." and ".." parts,
// doubled or trailing slashes, backslashes, drive letters and absolute paths are refused, even
// where the path would resolve to a place inside, as "./demo.xml" does.
TEST(SkinEntryName, RefusesNamesThatLeaveTheArchive) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"demo.xml", true},         {"images/dot.png", true},  {"", false},
        {"../demo.xml", false},     {"images/../../x", false}, {"/etc/passwd", false},
        {"images\\dot.png", false}, {"./demo.xml", false},     {"images//dot.png", false},
        {"C:/demo.xml", false},     {"images/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeEntryName(QString::fromUtf8(c.name)), c.safe) << c.name;
    }
}

class SkinResources : public ::testing::Test {
protected:
    void TearDown() override {
        ClearResourceZip();
        SetResourcePath({});
    }
};

TEST_F(SkinResources, ReadsFilesOfANamedArchiveCachedOrNot) {
    for (const bool cached : {true, false}) {
        // The folder is needed as well, because DemoSkinName() is a bare file name without a path.
        SetResourcePath(test::DemoSkinFolder());
        SetResourceZip(test::DemoSkinName(), cached);
        EXPECT_EQ(GetResourceZip(), test::DemoSkinName());
        const auto xml = ReadSkinFile(QStringLiteral("demo.xml"));
        ASSERT_TRUE(xml.has_value()) << cached;
        EXPECT_TRUE(xml->contains("<Window"));
        EXPECT_TRUE(ReadSkinFile(QStringLiteral("images/close.svg")).has_value());
        EXPECT_FALSE(ReadSkinFile(QStringLiteral("missing.xml")).has_value());
        EXPECT_FALSE(ReadSkinFile(QStringLiteral("../demo/demo.xml")).has_value());
    }
}

TEST_F(SkinResources, ReadsAnArchiveFromMemoryAndRefusesGarbage) {
    QFile file(test::DemoSkinFolder() + u'/' + test::DemoSkinName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    SetResourceZip(bytes);
    // An archive from memory has no file name, yet must report a non-empty one, since an empty
    // name stands for "no archive set".
    EXPECT_FALSE(GetResourceZip().isEmpty());
    EXPECT_TRUE(ReadSkinFile(QStringLiteral("menu.xml")).has_value());

    // Starts with the signature of a zip entry, so a check of the first bytes alone would accept
    // it. The space after \x04 also ends the hex escape.
    SetResourceZip(QByteArray("PK\x03\x04 this is no zip archive"));
    // menu.xml was readable just before, so this also shows that a failed load doesn't leave the
    // previous archive in use.
    EXPECT_FALSE(ReadSkinFile(QStringLiteral("menu.xml")).has_value());
    // A zip file keeps its directory at the end, so the first half has lost it.
    EXPECT_EQ(SkinArchive::OpenBuffer(bytes.left(bytes.size() / 2)), nullptr);
}

TEST_F(SkinResources, GivesNoNameWithoutArchive) {
    ClearResourceZip();
    EXPECT_TRUE(GetResourceZip().isEmpty());
}

TEST_F(SkinResources, ReadsLooseFilesOnlyInsideTheResourceFolder) {
    test::TempDir dir;
    const QString root = QPath(dir.path());
    // A real file just outside the skin folder: the reads below must fail because of where it
    // lies, not because it is absent.
    QFile secret(root + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("skin")));
    QFile layout(root + QStringLiteral("/skin/a.xml"));
    ASSERT_TRUE(layout.open(QIODevice::WriteOnly));
    layout.write("<Label/>");
    layout.close();

    SetResourcePath(root + QStringLiteral("/skin"));
    // Without an archive, reads go to the loose files of the folder.
    ClearResourceZip();
    EXPECT_EQ(ReadSkinFile(QStringLiteral("a.xml")).value_or(QByteArray()), QByteArray("<Label/>"));
    EXPECT_FALSE(ReadSkinFile(QStringLiteral("../secret.txt")).has_value());
    EXPECT_FALSE(ReadSkinFile(root + QStringLiteral("/secret.txt")).has_value());
}

TEST_F(SkinResources, MissingArchiveReadsNothing) {
    SetResourcePath(test::DemoSkinFolder());
    // Both modes are tried, as a missing file may be noticed at a different moment with caching
    // than without.
    SetResourceZip(QStringLiteral("nimbraskinRes_XX.zip"), true);
    EXPECT_FALSE(ReadSkinFile(QStringLiteral("demo.xml")).has_value());
    SetResourceZip(QStringLiteral("nimbraskinRes_XX.zip"), false);
    EXPECT_FALSE(ReadSkinFile(QStringLiteral("demo.xml")).has_value());
}

} // namespace
} // namespace nimbra::ui
