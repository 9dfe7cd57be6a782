/*
 * Moves the conversion options between the in-memory record, the settings file and the numbers a
 * conversion starts from. One table pairs each text option with its file entry; loading, saving,
 * resetting and the lookup behind the number conversions all go through it, so they agree on which
 * options exist. Flags, output name and folder are handled beside the table. Passwords are cleared
 * by a load or reset and are not among the entries a save writes. A load also remembers its file's
 * path under a mutex, and the save overload without a path writes to that file.
 */
#include "ConversionSettings.h"

#include "ProfileFile.h"
#include "SettingNumbers.h"
#include "SettingsFileEntries.h"
#include "SettingsPageOptions.h"
#include "UserFolders.h"
#include "WideToAnsi.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <array>

namespace nimbra {

namespace {

const QString kSettingsFileName = QStringLiteral("OutPutSet.ini");
const QString kDefaultFileName = QStringLiteral("Image.pdf");

// The read buffer of the output folder, in UTF-16 code units.
constexpr int kPathBuffer = 4096;

// The options the record holds as texts, each with its entry in the settings file, in the order
// they are written.
struct TextOption {
    // TextOf compares this pointer by address, so it must point at the shared entry object itself;
    // a copy with the same key would not be found.
    const SettingsFileEntry* entry;
    QString ConversionSettings::*text;
};
// A text field without a line here would be skipped by loading, saving and resetting alike, and a
// lookup of its entry would end in qFatal.
constexpr std::array kTextOptions{
    TextOption{&kPageSettings.pageWidth, &ConversionSettings::pageWidth},
    TextOption{&kPageSettings.pageHeight, &ConversionSettings::pageHeight},
    TextOption{&kPageSettings.imageScale, &ConversionSettings::imageScale},
    TextOption{&kPageSettings.imageOpacity, &ConversionSettings::imageOpacity},
    TextOption{&kPageSettings.marginLeft, &ConversionSettings::marginLeft},
    TextOption{&kPageSettings.marginTop, &ConversionSettings::marginTop},
    TextOption{&kPageSettings.marginRight, &ConversionSettings::marginRight},
    TextOption{&kPageSettings.marginBottom, &ConversionSettings::marginBottom},
    TextOption{&kPageSettings.rotation, &ConversionSettings::rotation},
    TextOption{&kPageSettings.pageSizeFrom, &ConversionSettings::pageSizeFrom},
    TextOption{&kPageSettings.pageOrientation, &ConversionSettings::pageOrientation},
    TextOption{&kImageQualitySettings.quality, &ConversionSettings::imageQuality},
    TextOption{&kImageQualitySettings.maxDpi, &ConversionSettings::maxDpi},
    TextOption{&kImageQualitySettings.jpegQuality, &ConversionSettings::jpegQuality},
};

// Each entry that PageOptionsFromTexts or ImageQualityFromTexts asks for must be in the table,
// because a miss ends the program rather than giving an empty text.
const QString& TextOf(const ConversionSettings& settings, const SettingsFileEntry& entry) {
    for (const TextOption& option : kTextOptions) {
        if (option.entry == &entry) {
            return settings.*option.text;
        }
    }
    qFatal("No text option for the settings entry %.*s", int(entry.key.size()), entry.key.data());
}

// Guards only the path below, which a load sets and SettingsFilePath copies out; the settings file
// itself is read and written without this lock.
QMutex settingsPathLock;
QString lastSettingsPath;

// Adds "/" only where it is absent, so "/home/a" becomes "/home/a/" and "/" stays as it is.
// FolderChoice compares whole texts and relies on this ending.
QString WithSeparator(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// Worked out anew on each call, so until a load has stored a path the result follows a change of
// the current directory.
QString CurrentDirectorySettingsFile() {
    return QDir::currentPath() + u'/' + kSettingsFileName;
}

QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The default text of an entry.
QString Default(const SettingsFileEntry& entry) {
    return Text(entry.defaultValue);
}

// What GetPrivateProfileString gives for an entry of the settings file.
QString ReadEntry(const ProfileDocument& file, const SettingsFileEntry& entry) {
    // The cut to bufferSize - 1 code units applies to the default text as well as to a stored one.
    return file.readString(Text(entry.section), Text(entry.key), Default(entry), entry.bufferSize);
}

// An entry to write.
ProfileEntry WriteEntry(const SettingsFileEntry& entry, const QString& value) {
    return ProfileEntry{Text(entry.section), Text(entry.key), value};
}

// A flag as the file stores it: on when it reads kSettingTrue in any letter case.
bool ReadFlag(const ProfileDocument& file, const SettingsFileEntry& entry) {
    // A missing entry is compared by its default; a stored text other than kSettingTrue, even an
    // empty one, counts as off.
    return ReadEntry(file, entry).compare(Text(kSettingTrue), Qt::CaseInsensitive) == 0;
}

ProfileEntry WriteFlag(const SettingsFileEntry& entry, bool on) {
    return WriteEntry(entry, Text(on ? kSettingTrue : kSettingFalse));
}

// Turns off linearize and firstPageOnly too, though they are no password settings: a load reads
// both back from the file afterwards, while a reset relies on this to give them their default.
void ClearPasswords(ConversionSettings& settings) {
    settings.linearize = false;
    settings.firstPageOnly = false;
    settings.encryptOwner = false;
    settings.encryptUser = false;
    settings.ownerPassword.clear();
    settings.ownerPasswordConfirm.clear();
    settings.userPassword.clear();
    settings.userPasswordConfirm.clear();
}

// The desktop is tested first, so it wins when both known folders are the same path. A folder
// stored without its final "/" matches neither and gives 2.
int FolderChoice(const QString& folder, const SettingsLocations& locations) {
    if (folder.compare(locations.desktopFolder, Qt::CaseInsensitive) == 0) {
        return 0;
    }
    if (folder.compare(locations.documentsFolder, Qt::CaseInsensitive) == 0) {
        return 1;
    }
    return 2;
}

} // namespace

SettingsLocations PlatformSettingsLocations() {
    return SettingsLocations{CurrentDirectorySettingsFile(), WithSeparator(DesktopFolder()),
                             WithSeparator(DocumentsFolder())};
}

QString SettingsFilePath() {
    QMutexLocker lock(&settingsPathLock);
    return lastSettingsPath.isEmpty() ? CurrentDirectorySettingsFile() : lastSettingsPath;
}

LoadedOutput LoadConversionSettings(ConversionSettings& settings) {
    return LoadConversionSettings(settings, PlatformSettingsLocations());
}

LoadedOutput LoadConversionSettings(ConversionSettings& settings,
                                    const SettingsLocations& locations) {
    // The file supplies no passwords, so without this step those already in the record would
    // survive the load.
    ClearPasswords(settings);
    {
        QMutexLocker lock(&settingsPathLock);
        lastSettingsPath = locations.settingsFile;
    }

    // One read serves all the entries below, so they come from the same state of the file. The
    // status is not needed: a missing or unusable file leaves an empty document, and each lookup
    // then falls back to its default.
    const ProfileDocument file = ReadProfileFile(locations.settingsFile).document;
    for (const TextOption& option : kTextOptions) {
        settings.*option.text = ReadEntry(file, *option.entry);
    }
    settings.linearize = ReadFlag(file, kPageSettings.linearize);
    settings.firstPageOnly = ReadFlag(file, kPageSettings.firstPageOnly);

    LoadedOutput output;
    // The default stands in only for a missing entry; a stored "FileName=" gives an empty name.
    output.fileName =
        file.readString(u"OutName", u"FileName", kDefaultFileName, kSettingNameBuffer);
    // A folder cut to the buffer could name another existing folder, so a longer one is
    // dropped for the default rather than cut.
    const std::optional<QString> folder = file.value(u"OutPath", u"FilePath");
    // The comparison is strict because the buffer size counts a terminator: 4095 code units are
    // kept, 4096 give the desktop folder. A stored but empty folder stays empty.
    output.folder = folder && folder->size() < kPathBuffer ? *folder : locations.desktopFolder;
    output.folderChoice = FolderChoice(output.folder, locations);
    return output;
}

bool SaveConversionSettings(const ConversionSettings& used, const QString& fileName,
                            const QString& folder) {
    return SaveConversionSettings(SettingsFilePath(), used, fileName, folder);
}

bool SaveConversionSettings(const QString& settingsFile, const ConversionSettings& used,
                            const QString& fileName, const QString& folder) {
    // All entries go out in one call, so a single value the file cannot hold, such as a folder
    // name with a line break, fails the whole save and leaves the old file in place. The order
    // shows only where keys are new to the file, since existing ones are replaced where they
    // stand.
    std::vector<ProfileEntry> entries = {
        WriteFlag(kPageSettings.linearize, used.linearize),
        {QStringLiteral("OutName"), QStringLiteral("FileName"), fileName},
        {QStringLiteral("OutPath"), QStringLiteral("FilePath"), folder},
    };
    for (const TextOption& option : kTextOptions) {
        entries.push_back(WriteEntry(*option.entry, used.*option.text));
    }
    entries.push_back(WriteFlag(kPageSettings.firstPageOnly, used.firstPageOnly));
    return WriteProfileStrings(settingsFile, entries);
}

// Changes the record alone; the settings file keeps its values until the next save.
void ResetConversionSettings(ConversionSettings& settings) {
    ClearPasswords(settings);
    for (const TextOption& option : kTextOptions) {
        settings.*option.text = Default(*option.entry);
    }
}

pdf::PageOptions PageOptionsFrom(const ConversionSettings& settings) {
    return PageOptionsFromTexts(
        [&](const SettingsFileEntry& entry) { return WideToAnsi(TextOf(settings, entry)); });
}

pdf::ImageQualityOptions ImageQualityFrom(const ConversionSettings& settings) {
    return ImageQualityFromTexts(
        [&](const SettingsFileEntry& entry) { return WideToAnsi(TextOf(settings, entry)); });
}

float ToSettingFloat(const QString& text) {
    return SettingFloatFromText(WideToAnsi(text));
}

int ToSettingInt(const QString& text) {
    return SettingIntFromText(WideToAnsi(text));
}

} // namespace nimbra
