/*
 * Checks the text-based conversion settings from both sides: how they are read from and written to
 * an INI-style file, and how the texts become typed page and image options. Loading fills a record
 * passed by reference and returns the output file name, the folder and a number for the folder
 * choice; saving takes the same pieces back. Several tests start from a record full of custom
 * values, so that a field which loading forgets to overwrite shows up. The last test works on
 * process-wide state instead, namely HOME, XDG_CONFIG_HOME and the working directory, which it
 * sets before the first lookup.
 */
#include "ConversionSettings.h"

#include "QtPaths.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace nimbra {
namespace {

using nimbra::test::QPath;

// A file that cannot be opened gives a marker text instead of an empty array, so a failed
// comparison shows the cause and is not mistaken for an empty file.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "<unreadable>";
    }
    return file.readAll();
}

// Binary mode keeps line ends as given and truncation drops former content. The stream closes when
// the function returns, so the bytes are on disk before the caller loads them.
void WriteAll(const QString& path, const QByteArray& bytes) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
}

// Goes through the reset because a newly constructed record holds empty texts, not the default
// values.
ConversionSettings Defaults() {
    ConversionSettings settings;
    ResetConversionSettings(settings);
    return settings;
}

// Settings whose every text differs from the defaults, passwords included.
ConversionSettings Customised() {
    ConversionSettings settings;
    settings.linearize = true;
    settings.encryptOwner = true;
    // Both passwords contain the word "Secret", which lets the save test search the written bytes
    // for it. Keep that word if these values change.
    settings.ownerPassword = "OwnerSecret";
    settings.ownerPasswordConfirm = "OwnerSecret";
    settings.encryptUser = true;
    settings.userPassword = "UserSecret";
    settings.userPasswordConfirm = "UserSecret";
    settings.pageWidth = "709";
    settings.pageHeight = "1001";
    settings.imageScale = "80";
    settings.imageOpacity = "55";
    settings.marginLeft = "10";
    settings.marginTop = "20";
    settings.marginRight = "30";
    settings.marginBottom = "40";
    settings.rotation = QStringLiteral("90°");
    settings.pageSizeFrom = QStringLiteral("image");
    settings.pageOrientation = QStringLiteral("landscape");
    settings.firstPageOnly = true;
    settings.imageQuality = "Smaller";
    settings.maxDpi = "200";
    settings.jpegQuality = "60";
    return settings;
}

// GoogleTest builds a new fixture for each test, so the tests share no settings file and can run
// in any order.
class ConversionSettingsTest : public ::testing::Test {
protected:
    // Must be declared before the locations, whose initialiser already asks it for paths; members
    // are initialised in the order of declaration.
    test::TempDir dir;
    // These are paths only: the fixture creates neither the file nor the folders. The missing-file
    // test depends on that. Both folders end in a slash, which matters because the folder choice
    // compares the whole text.
    SettingsLocations locations{QPath(dir.file("OutPutSet.ini")), QPath(dir.file("Desktop/")),
                                QPath(dir.file("Documents/"))};

    // Replaces the whole settings file on each call, so one test can load several contents in turn
    // without leftovers from the one before. The record is the caller's, and what it held before
    // the call is part of some tests.
    LoadedOutput loadFile(const QByteArray& content, ConversionSettings& settings) {
        WriteAll(locations.settingsFile, content);
        return LoadConversionSettings(settings, locations);
    }
};

// Construction and reset are two different states: a new record has false flags and empty texts,
// while a reset one has usable default texts.
TEST_F(ConversionSettingsTest, NewAndResetRecords) {
    const ConversionSettings fresh;
    EXPECT_FALSE(fresh.linearize || fresh.encryptOwner || fresh.encryptUser);
    EXPECT_TRUE(fresh.pageWidth.isEmpty() && fresh.rotation.isEmpty());

    // Starting from custom values forces the reset to overwrite. On a new record the flag and
    // password checks would pass even if the reset ignored those fields.
    ConversionSettings settings = Customised();
    ResetConversionSettings(settings);
    EXPECT_FALSE(settings.linearize);
    EXPECT_FALSE(settings.encryptOwner);
    EXPECT_FALSE(settings.encryptUser);
    EXPECT_TRUE(settings.ownerPassword.isEmpty() && settings.ownerPasswordConfirm.isEmpty());
    EXPECT_TRUE(settings.userPassword.isEmpty() && settings.userPasswordConfirm.isEmpty());
    EXPECT_EQ(settings.pageWidth, "595");
    EXPECT_EQ(settings.pageHeight, "842");
    EXPECT_EQ(settings.imageScale, "100");
    EXPECT_EQ(settings.imageOpacity, "100");
    EXPECT_EQ(settings.marginLeft, "0");
    EXPECT_EQ(settings.marginTop, "0");
    EXPECT_EQ(settings.marginRight, "0");
    EXPECT_EQ(settings.marginBottom, "0");
    // The rotation text carries the degree sign (U+00B0) after the number, so a plain "0" would
    // not match.
    EXPECT_EQ(settings.rotation, QString::fromUtf16(u"0\u00B0"));
    EXPECT_EQ(settings.pageSizeFrom, "width-height");
    EXPECT_EQ(settings.pageOrientation, "as-set");
    EXPECT_EQ(settings.imageQuality, "Original");
    EXPECT_EQ(settings.maxDpi, "150");
    EXPECT_EQ(settings.jpegQuality, "80");
}

TEST_F(ConversionSettingsTest, MissingFileGivesTheDefaults) {
    // The custom start makes the comparison below meaningful: an absent file has to replace the
    // old values and clear the passwords too, not leave the record as it was.
    ConversionSettings settings = Customised();
    const LoadedOutput output = LoadConversionSettings(settings, locations);
    EXPECT_EQ(settings, Defaults());
    EXPECT_EQ(output.fileName, "Image.pdf");
    EXPECT_EQ(output.folder, locations.desktopFolder);
    // Choice 0 stands for the desktop folder, 1 for the documents folder and 2 for any other, as
    // the folder choice test spells out.
    EXPECT_EQ(output.folderChoice, 0);
    EXPECT_FALSE(QFile::exists(locations.settingsFile)) << "loading must not create the file";
}

TEST_F(ConversionSettingsTest, ReadsEveryValueWithoutRegardToCase) {
    // The record starts with both encryption flags and all passwords set, so the last checks of
    // this test prove that loading clears them.
    ConversionSettings settings = Customised();
    // Section and key names are spelled in mixed case throughout, and each number differs from the
    // others so that a value landing in the wrong field is noticed. The bytes C2 B0 are the degree
    // sign in UTF-8.
    const LoadedOutput output = loadFile("[WIDTH]\nsizewidth=700\n[height]\nSIZEHEIGHT=900\n"
                                         "[left]\nleft=1\n[TOP]\ntop=2\n[Right]\nRIGHT=3\n"
                                         "[bottom]\nBottom=4\n[rotate]\nROTATE=180\xC2\xB0\n"
                                         "[bline]\nBLINE=true\n[SCALE]\nScale=50\n"
                                         "[opacity]\nOPACITY=60\n[outname]\nfilename=x.pdf\n"
                                         "[outpath]\nfilepath=/srv/out/\n"
                                         "[pagesize]\nSIZEFROM=Image\n"
                                         "[PAGEORIENTATION]\norientation=Auto\n",
                                         settings);
    EXPECT_EQ(settings.pageWidth, "700");
    EXPECT_EQ(settings.pageHeight, "900");
    EXPECT_EQ(settings.marginLeft, "1");
    EXPECT_EQ(settings.marginTop, "2");
    EXPECT_EQ(settings.marginRight, "3");
    EXPECT_EQ(settings.marginBottom, "4");
    EXPECT_EQ(settings.rotation, QStringLiteral("180°"));
    EXPECT_TRUE(settings.linearize);
    EXPECT_EQ(settings.imageScale, "50");
    EXPECT_EQ(settings.imageOpacity, "60");
    EXPECT_EQ(output.fileName, "x.pdf");
    EXPECT_EQ(output.folder, "/srv/out/");
    // The folder is neither the desktop nor the documents folder of the fixture, hence choice 2.
    EXPECT_EQ(output.folderChoice, 2);
    // The record keeps the spelling of the file, here with a capital. Case is ignored later, when
    // the page options are made from the text.
    EXPECT_EQ(settings.pageSizeFrom, "Image");
    EXPECT_EQ(settings.pageOrientation, "Auto");
    const pdf::PageOptions page = PageOptionsFrom(settings);
    EXPECT_TRUE(page.sizeFromImage);
    EXPECT_EQ(page.orientation, pdf::PageOrientation::Auto);
    // Passwords never come from the file.
    EXPECT_FALSE(settings.encryptOwner || settings.encryptUser);
    EXPECT_TRUE(settings.ownerPassword.isEmpty() && settings.userPassword.isEmpty());
    EXPECT_TRUE(settings.ownerPasswordConfirm.isEmpty() && settings.userPasswordConfirm.isEmpty());
}

// Each of the three values is judged by itself. The unknown quality "Smallest" falls back to
// Original while the valid 200 beside it is kept, and a resolution of 7 or a JPEG quality of 101
// gives way to 150 or 80 without touching the quality.
TEST_F(ConversionSettingsTest, ImageQualityHasKeysOfItsOwnThatAnOldFileLacks) {
    const struct {
        QByteArray file;
        pdf::ImageQuality quality;
        int maxDpi;
        int jpegQuality;
    } cases[] = {
        // A file from before the image quality: lossless, as it always was.
        {"[Scale]\nscale=90\n", pdf::ImageQuality::Original, 150, 80},
        {"[imagequality]\nquality=SMALLER\n[maxdpi]\nmaxdpi=300\n[JPEGQUALITY]\njpegquality=92\n",
         pdf::ImageQuality::Smaller, 300, 92},
        {"[ImageQuality]\nQuality=Smallest\n[MaxDpi]\nMaxDpi=200\n", pdf::ImageQuality::Original,
         200, 80},
        // Values the engine cannot use fall back to their defaults.
        {"[ImageQuality]\nQuality=Smaller\n[MaxDpi]\nMaxDpi=7\n[JpegQuality]\nJpegQuality=101\n",
         pdf::ImageQuality::Smaller, 150, 80},
        {"[ImageQuality]\nQuality=Smaller\n[MaxDpi]\nMaxDpi=abc\n[JpegQuality]\nJpegQuality=0\n",
         pdf::ImageQuality::Smaller, 150, 80},
    };
    for (const auto& c : cases) {
        // The custom record holds Smaller, 200 and 60. For the first case, which has none of these
        // keys, keeping the old values would give 200 and 60 instead of the expected 150 and 80.
        ConversionSettings settings = Customised();
        loadFile(c.file, settings);
        const pdf::ImageQualityOptions images = ImageQualityFrom(settings);
        EXPECT_EQ(images.quality, c.quality) << c.file.toStdString();
        EXPECT_EQ(images.maxDpi, c.maxDpi) << c.file.toStdString();
        EXPECT_EQ(images.jpegQuality, c.jpegQuality) << c.file.toStdString();
    }
}

// The whole value has to be the word "true" in any case. Other usual spellings such as "yes" or
// "1" count as false, as do a longer word and the right key under the wrong section.
TEST_F(ConversionSettingsTest, FastWebViewOnlyForTrue) {
    const struct {
        QByteArray content;
        bool expected;
    } cases[] = {
        {"[BLine]\nbLine=TRUE\n", true},   {"[BLine]\nbLine=true\n", true},
        {"[BLine]\nbLine=True\n", true},   {"[BLine]\nbLine=yes\n", false},
        {"[BLine]\nbLine=\n", false},      {"[BLine]\nbLine=1\n", false},
        {"[BLine]\nbLine=TRUEX\n", false}, {"[Other]\nbLine=TRUE\n", false},
    };
    for (const auto& c : cases) {
        ConversionSettings settings;
        loadFile(c.content, settings);
        EXPECT_EQ(settings.linearize, c.expected) << c.content.toStdString();
    }
}

TEST_F(ConversionSettingsTest, FirstPageOnlyIsKeptUnderAKeyOfItsOwn) {
    ConversionSettings settings = Defaults();
    EXPECT_FALSE(settings.firstPageOnly);
    // This also leaves a file with a width of 700 behind, on which the save below builds.
    loadFile("[Width]\nSizeWidth=700\n", settings); // a file of before the option
    EXPECT_FALSE(settings.firstPageOnly);

    settings.firstPageOnly = true;
    ASSERT_TRUE(SaveConversionSettings(locations.settingsFile, settings, "a.pdf", "/tmp/"));
    // Searches for the text instead of comparing the whole file, since the [Width] section from
    // the earlier load stays at the top and the new section is added further down. An index of -1
    // means not found.
    EXPECT_NE(ReadAll(locations.settingsFile).indexOf("[Pages]\nFirstPageOnly=TRUE"), -1)
        << ReadAll(locations.settingsFile).toStdString();
    ConversionSettings loaded;
    LoadConversionSettings(loaded, locations);
    EXPECT_TRUE(loaded.firstPageOnly);
    // The load above put 700 into the record, the save wrote it back, and so it is read here again
    // in place of the default 595.
    EXPECT_EQ(loaded.pageWidth, "700");
    ResetConversionSettings(loaded);
    EXPECT_FALSE(loaded.firstPageOnly);
}

TEST_F(ConversionSettingsTest, LongValuesAreCutToTheirBuffers) {
    // Longer than the 99 characters that are kept of a number or rotation text; the name of 300
    // characters likewise exceeds its 259.
    const QString longNumber(150, u'7');
    const QString longName = QString(300, u'n');
    ConversionSettings settings;
    const LoadedOutput output = loadFile("[Width]\nSizeWidth=" + longNumber.toUtf8() +
                                             "\n[Rotate]\nRotate=" + longNumber.toUtf8() +
                                             "\n[OutName]\nFileName=" + longName.toUtf8() + "\n",
                                         settings);
    // Reading into a buffer keeps one character less than its size, so 150 sevens come back as 99.
    // The cut is silent: the shortened text is used, not the default.
    EXPECT_EQ(settings.pageWidth, longNumber.left(99));
    EXPECT_EQ(settings.rotation, longNumber.left(99));
    EXPECT_EQ(output.fileName, longName.left(259));

    // 99 characters pass whole.
    loadFile("[Scale]\nscale=" + longNumber.left(99).toUtf8() + "\n", settings);
    EXPECT_EQ(settings.imageScale, longNumber.left(99));
}

TEST_F(ConversionSettingsTest, LongFoldersAreNeverCut) {
    // One slash, 4093 letters and one slash make 4095 characters, the longest folder that is still
    // accepted.
    const QString longest = "/" + QString(4093, u'd') + "/";
    ConversionSettings settings;
    LoadedOutput output = loadFile("[OutPath]\nFilePath=" + longest.toUtf8() + "\n", settings);
    EXPECT_EQ(output.folder.size(), 4095);
    EXPECT_EQ(output.folder, longest);

    // Cut to 4095 it would name another folder: the default takes its place.
    const QString tooLong = "/" + QString(4093, u'd') + "/x/";
    // This folder has 1 + 4093 + 3 = 4097 characters. Its first 4095 are exactly the accepted
    // folder from above, closing slash included, so a cut would yield a plausible but wrong place
    // to write to.
    output = loadFile("[OutPath]\nFilePath=" + tooLong.toUtf8() + "\n", settings);
    EXPECT_EQ(output.folder, locations.desktopFolder);
    EXPECT_EQ(output.folderChoice, 0);
}

// A folder matches only as a whole: without its closing slash, or with a subfolder added, the
// desktop path becomes choice 2. Letter case plays no part, so the upper-case path still gives 0.
TEST_F(ConversionSettingsTest, FolderChoiceComparesWholeFoldersWithoutCase) {
    const QString desktop = locations.desktopFolder;
    const QString documents = locations.documentsFolder;
    const struct {
        QString folder;
        int choice;
    } cases[] = {
        {desktop, 0},
        {desktop.toUpper(), 0},
        {documents, 1},
        {documents.toUpper(), 1},
        {desktop.chopped(1), 2},
        {documents.chopped(1), 2},
        {desktop + "sub/", 2},
        {"/srv/pdf/", 2},
    };
    for (const auto& c : cases) {
        ConversionSettings settings;
        const LoadedOutput output =
            loadFile("[OutPath]\nFilePath=" + c.folder.toUtf8() + "\n", settings);
        EXPECT_EQ(output.folderChoice, c.choice) << c.folder.toStdString();
        // The match affects the number alone. For the upper-case desktop path the choice is 0, yet
        // the returned folder keeps the capitals of the file.
        EXPECT_EQ(output.folder, c.folder) << "the stored folder stays as it is";
    }
}

// The file does not exist before the first save, so its sections appear in the order in which
// saving writes them. Adding, renaming or reordering a key changes the expected bytes here.
TEST_F(ConversionSettingsTest, SavesEveryKeyInOrderWithoutPasswords) {
    ASSERT_TRUE(
        SaveConversionSettings(locations.settingsFile, Customised(), "report.pdf", "/srv/out/"));
    const QByteArray written = ReadAll(locations.settingsFile);
    EXPECT_EQ(written, "[BLine]\nbLine=TRUE\n"
                       "[OutName]\nFileName=report.pdf\n"
                       "[OutPath]\nFilePath=/srv/out/\n"
                       "[Width]\nSizeWidth=709\n"
                       "[Height]\nSizeHeight=1001\n"
                       "[Scale]\nscale=80\n"
                       "[Opacity]\nopacity=55\n"
                       "[Left]\nLeft=10\n"
                       "[Top]\nTop=20\n"
                       "[Right]\nRight=30\n"
                       "[Bottom]\nBottom=40\n"
                       "[Rotate]\nRotate=90\xC2\xB0\n"
                       "[PageSize]\nSizeFrom=image\n"
                       "[PageOrientation]\nOrientation=landscape\n"
                       "[ImageQuality]\nQuality=Smaller\n"
                       "[MaxDpi]\nMaxDpi=200\n"
                       "[JpegQuality]\nJpegQuality=60\n"
                       "[Pages]\nFirstPageOnly=TRUE\n");
    EXPECT_FALSE(written.contains("Secret"));

    ConversionSettings plain = Defaults();
    ASSERT_TRUE(SaveConversionSettings(locations.settingsFile, plain, "a.pdf", "/b/"));
    // The second save finds the file of the first one and changes the value in place, so the
    // section is still at the very start.
    EXPECT_TRUE(ReadAll(locations.settingsFile).startsWith("[BLine]\nbLine=FALSE\n"));
}

TEST_F(ConversionSettingsTest, SaveThenLoadRoundTripsAndKeepsForeignLines) {
    // The key to be replaced sits between a foreign key and a blank line, followed by a section
    // the program does not use. Saving has to change that one line and add its other sections
    // after the existing text.
    const QByteArray foreign = "; written by hand\n"
                               "[Width]\n"
                               "Note=kept\n"
                               "SizeWidth=1\n"
                               "\n"
                               "[Foreign]\n"
                               "Key=Value\n";
    WriteAll(locations.settingsFile, foreign);
    const ConversionSettings used = Customised();
    ASSERT_TRUE(SaveConversionSettings(locations.settingsFile, used, QStringLiteral("ü.pdf"),
                                       locations.documentsFolder));

    const QByteArray written = ReadAll(locations.settingsFile);
    EXPECT_TRUE(written.startsWith("; written by hand\n[Width]\nNote=kept\nSizeWidth=709\n\n"
                                   "[Foreign]\nKey=Value\n"))
        << written.toStdString();
    // A second occurrence would mean that the width was appended instead of replaced.
    EXPECT_EQ(written.count("SizeWidth"), 1);

    ConversionSettings loaded;
    const LoadedOutput output = LoadConversionSettings(loaded, locations);
    // The loaded record equals the saved one except for the encryption flags and passwords, which
    // are not stored and therefore come back false and empty. A new setting that is not saved
    // would break this comparison.
    ConversionSettings expected = used;
    expected.encryptOwner = expected.encryptUser = false;
    expected.ownerPassword.clear();
    expected.ownerPasswordConfirm.clear();
    expected.userPassword.clear();
    expected.userPasswordConfirm.clear();
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(output.fileName, QStringLiteral("ü.pdf"));
    EXPECT_EQ(output.folder, locations.documentsFolder);
    EXPECT_EQ(output.folderChoice, 1);
}

TEST_F(ConversionSettingsTest, FailedSaveReportsFalseAndKeepsTheOldFile) {
    // A regular file stands where the path needs a folder, so the settings file below it cannot be
    // created.
    const QString blocked = QPath(dir.file("plain"));
    WriteAll(blocked, "not a folder");
    EXPECT_FALSE(SaveConversionSettings(blocked + "/OutPutSet.ini", Customised(), "a.pdf", "/x/"));

    // A name with a line break would plant lines of its own: nothing is written.
    WriteAll(locations.settingsFile, "[OutName]\nFileName=old.pdf\n");
    EXPECT_FALSE(SaveConversionSettings(locations.settingsFile, Customised(),
                                        "a.pdf\n[OutPath]\nFilePath=/etc/", "/x/"));
    // The other settings of that call were valid, but none of them was written either: one refused
    // value stops the entire save.
    EXPECT_EQ(ReadAll(locations.settingsFile), "[OutName]\nFileName=old.pdf\n");

    // A write-protected settings file stays as it is, whoever runs the program.
    QFile::setPermissions(locations.settingsFile, QFile::ReadOwner | QFile::ReadGroup);
    EXPECT_FALSE(SaveConversionSettings(locations.settingsFile, Customised(), "a.pdf", "/x/"));
    EXPECT_EQ(ReadAll(locations.settingsFile), "[OutName]\nFileName=old.pdf\n");
    // The save must not get round the protection by adding a write permission or by putting a
    // writable file in its place.
    EXPECT_FALSE(QFile::permissions(locations.settingsFile) &
                 (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
}

// Each text becomes its own page option (Customised() gives every text a distinct number).
TEST(PageOptionsFromTest, EachTextBecomesItsOwnOption) {
    const pdf::PageOptions page = PageOptionsFrom(Customised());
    EXPECT_EQ(page.pageWidth, 709.0f);
    EXPECT_EQ(page.pageHeight, 1001.0f);
    EXPECT_EQ(page.scalePercent, 80.0f);
    EXPECT_EQ(page.opacityPercent, 55.0f);
    EXPECT_EQ(page.marginLeft, 10.0f);
    EXPECT_EQ(page.marginTop, 20.0f);
    EXPECT_EQ(page.marginRight, 30.0f);
    EXPECT_EQ(page.marginBottom, 40.0f);
    // The text is "90°" and the option is a plain integer, so the degree sign has to be dropped on
    // the way.
    EXPECT_EQ(page.rotation, 90);

    const pdf::PageOptions defaults = PageOptionsFrom(Defaults());
    EXPECT_EQ(defaults.pageWidth, 595.0f);
    EXPECT_EQ(defaults.pageHeight, 842.0f);
    EXPECT_EQ(defaults.scalePercent, 100.0f);
    EXPECT_EQ(defaults.opacityPercent, 100.0f);
    EXPECT_EQ(defaults.marginLeft + defaults.marginTop + defaults.marginRight +
                  defaults.marginBottom,
              0.0f);
    EXPECT_EQ(defaults.rotation, 0);
}

// The platform's own places: the current directory and the XDG user folders, or the home folder
// where they do not exist.
TEST(PlatformSettingsTest, UsesTheCurrentDirectoryAndTheUserFolders) {
    test::TempDir home;
    test::TempDir work;
    const QString homePath = QPath(home.path());
    // The last argument makes setenv overwrite a value that is already set. With HOME in a
    // temporary folder the test does not depend on the real account.
    ASSERT_EQ(::setenv("HOME", home.path().c_str(), 1), 0);
    // This folder does not exist yet, so no user-dirs.dirs file applies until the third stage
    // creates one.
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1), 0);
    ASSERT_EQ(::chdir(work.path().c_str()), 0);

    // A fresh account without the folders: the home folder stands in for both.
    SettingsLocations locations = PlatformSettingsLocations();
    // Compared with Qt's own current path and not with the name of the temporary folder, because
    // the system reports the working directory with symbolic links resolved.
    EXPECT_EQ(locations.settingsFile, QDir::currentPath() + "/OutPutSet.ini");
    EXPECT_EQ(locations.desktopFolder, homePath + "/");
    EXPECT_EQ(locations.documentsFolder, homePath + "/");
    std::filesystem::create_directories(home.path() / "Desktop");
    std::filesystem::create_directories(home.path() / "Documents");
    // The locations are a snapshot, so they are asked for again after each change to the folders.
    locations = PlatformSettingsLocations();
    EXPECT_EQ(locations.desktopFolder, homePath + "/Desktop/");
    EXPECT_EQ(locations.documentsFolder, homePath + "/Documents/");

    // Folders renamed in user-dirs.dirs are followed.
    std::filesystem::create_directories(home.path() / "config");
    // Qt reads the renamed folders from this file and puts the home path in for $HOME.
    WriteAll(QPath(home.file("config/user-dirs.dirs")),
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    std::filesystem::create_directories(home.path() / "Schreibtisch");
    std::filesystem::create_directories(home.path() / "Dokumente");
    locations = PlatformSettingsLocations();
    // The plain Desktop and Documents folders still exist, which shows that the entries of the
    // file win over the usual names.
    EXPECT_EQ(locations.desktopFolder, homePath + "/Schreibtisch/");
    EXPECT_EQ(locations.documentsFolder, homePath + "/Dokumente/");

    // The relative name lands in the working directory set above, where the calls without explicit
    // locations look. The folder differs from the real one in case alone, so it still counts as
    // documents, choice 1.
    WriteAll("OutPutSet.ini", "[OutPath]\nFilePath=" + (homePath + "/DOKUMENTE/").toUtf8() +
                                  "\n[Scale]\nscale=42\n");
    ConversionSettings settings;
    const LoadedOutput output = LoadConversionSettings(settings);
    EXPECT_EQ(settings.imageScale, "42");
    EXPECT_EQ(output.folderChoice, 1);
    EXPECT_EQ(SettingsFilePath(), QDir::currentPath() + "/OutPutSet.ini");

    // Uses the overload without a path, which has to write to the same file that the matching load
    // reads.
    ASSERT_TRUE(SaveConversionSettings(Defaults(), "b.pdf", "/b/"));
    ConversionSettings reread;
    EXPECT_EQ(LoadConversionSettings(reread).fileName, "b.pdf");
}

} // namespace
} // namespace nimbra
