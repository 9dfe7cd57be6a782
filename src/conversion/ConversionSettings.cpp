#include "ConversionSettings.h"

#include "ProfileFile.h"
#include "SettingNumbers.h"
#include "SettingsFileEntries.h"
#include "WideToAnsi.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace nimbra {

namespace {

const QString kSettingsFileName = QStringLiteral("OutPutSet.ini");
const QString kDefaultFileName = QStringLiteral("Image.pdf");

// The read buffer of the output folder, in UTF-16 code units.
constexpr int kPathBuffer = 4096;

QMutex settingsPathLock;
QString lastSettingsPath;

QString FolderWithSeparator(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location) + u'/';
}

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
    return file.readString(Text(entry.section), Text(entry.key), Default(entry), entry.bufferSize);
}

// An entry to write.
ProfileEntry WriteEntry(const SettingsFileEntry& entry, const QString& value) {
    return ProfileEntry{Text(entry.section), Text(entry.key), value};
}

void ClearPasswords(ConversionSettings& settings) {
    settings.linearize = false;
    settings.encryptOwner = false;
    settings.encryptUser = false;
    settings.ownerPassword.clear();
    settings.ownerPasswordConfirm.clear();
    settings.userPassword.clear();
    settings.userPasswordConfirm.clear();
}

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
    return SettingsLocations{CurrentDirectorySettingsFile(),
                             FolderWithSeparator(QStandardPaths::DesktopLocation),
                             FolderWithSeparator(QStandardPaths::DocumentsLocation)};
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
    ClearPasswords(settings);
    {
        QMutexLocker lock(&settingsPathLock);
        lastSettingsPath = locations.settingsFile;
    }

    const ProfileDocument file = ReadProfileFile(locations.settingsFile).document;
    settings.pageWidth = ReadEntry(file, kPageSettings.pageWidth);
    settings.pageHeight = ReadEntry(file, kPageSettings.pageHeight);
    settings.marginLeft = ReadEntry(file, kPageSettings.marginLeft);
    settings.marginTop = ReadEntry(file, kPageSettings.marginTop);
    settings.marginRight = ReadEntry(file, kPageSettings.marginRight);
    settings.marginBottom = ReadEntry(file, kPageSettings.marginBottom);
    settings.rotation = ReadEntry(file, kPageSettings.rotation);
    const QString linearize = ReadEntry(file, kPageSettings.linearize);
    settings.linearize = linearize.compare(Text(kSettingTrue), Qt::CaseInsensitive) == 0;
    settings.imageScale = ReadEntry(file, kPageSettings.imageScale);
    settings.imageOpacity = ReadEntry(file, kPageSettings.imageOpacity);

    LoadedOutput output;
    output.fileName =
        file.readString(u"OutName", u"FileName", kDefaultFileName, kSettingNameBuffer);
    // A folder cut to the buffer could name another existing folder, so a longer one is
    // dropped for the default rather than cut.
    const std::optional<QString> folder = file.value(u"OutPath", u"FilePath");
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
    const std::vector<ProfileEntry> entries = {
        WriteEntry(kPageSettings.linearize, Text(used.linearize ? kSettingTrue : kSettingFalse)),
        {QStringLiteral("OutName"), QStringLiteral("FileName"), fileName},
        {QStringLiteral("OutPath"), QStringLiteral("FilePath"), folder},
        WriteEntry(kPageSettings.pageWidth, used.pageWidth),
        WriteEntry(kPageSettings.pageHeight, used.pageHeight),
        WriteEntry(kPageSettings.imageScale, used.imageScale),
        WriteEntry(kPageSettings.imageOpacity, used.imageOpacity),
        WriteEntry(kPageSettings.marginLeft, used.marginLeft),
        WriteEntry(kPageSettings.marginTop, used.marginTop),
        WriteEntry(kPageSettings.marginRight, used.marginRight),
        WriteEntry(kPageSettings.marginBottom, used.marginBottom),
        WriteEntry(kPageSettings.rotation, used.rotation),
    };
    return WriteProfileStrings(settingsFile, entries);
}

void ResetConversionSettings(ConversionSettings& settings) {
    ClearPasswords(settings);
    settings.imageScale = Default(kPageSettings.imageScale);
    settings.imageOpacity = Default(kPageSettings.imageOpacity);
    settings.pageWidth = Default(kPageSettings.pageWidth);
    settings.pageHeight = Default(kPageSettings.pageHeight);
    settings.marginLeft = Default(kPageSettings.marginLeft);
    settings.marginTop = Default(kPageSettings.marginTop);
    settings.marginRight = Default(kPageSettings.marginRight);
    settings.marginBottom = Default(kPageSettings.marginBottom);
    settings.rotation = Default(kPageSettings.rotation);
}

float ToSettingFloat(const QString& text) {
    return SettingFloatFromText(WideToAnsi(text));
}

int ToSettingInt(const QString& text) {
    return SettingIntFromText(WideToAnsi(text));
}

} // namespace nimbra
