#include "ConversionSettings.h"

#include "ProfileFile.h"
#include "WideToAnsi.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace nimbra {

namespace {

const QString kSettingsFileName = QStringLiteral("OutPutSet.ini");
const QString kDefaultFileName = QStringLiteral("Image.pdf");

// Read buffers, in UTF-16 code units: numbers and short texts, the file name, and paths.
constexpr int kNumberBuffer = 100;
constexpr int kNameBuffer = 260;
constexpr int kPathBuffer = 4096;

QMutex settingsPathLock;
QString lastSettingsPath;

QString FolderWithSeparator(QStandardPaths::StandardLocation location) {
    return QStandardPaths::writableLocation(location) + u'/';
}

QString CurrentDirectorySettingsFile() {
    return QDir::currentPath() + u'/' + kSettingsFileName;
}

// The C locale, so that "12.5" reads as 12.5 whatever locale the program runs in.
locale_t CNumericLocale() {
    static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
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
    settings.pageWidth.clear();
    settings.pageHeight.clear();
    settings.marginLeft = QStringLiteral("0");
    settings.marginTop = QStringLiteral("0");
    settings.marginRight = QStringLiteral("0");
    settings.marginBottom = QStringLiteral("0");
    settings.rotation = QStringLiteral("0°");
    {
        QMutexLocker lock(&settingsPathLock);
        lastSettingsPath = locations.settingsFile;
    }

    const ProfileDocument file = ReadProfileFile(locations.settingsFile).document;
    auto read = [&file](const char16_t* section, const char16_t* key, const QString& fallback,
                        int buffer) {
        return file.readString(QStringView(section), QStringView(key), fallback, buffer);
    };
    settings.pageWidth = read(u"Width", u"SizeWidth", QStringLiteral("595"), kNumberBuffer);
    settings.pageHeight = read(u"Height", u"SizeHeight", QStringLiteral("842"), kNumberBuffer);
    settings.marginLeft = read(u"Left", u"Left", QStringLiteral("0"), kNumberBuffer);
    settings.marginTop = read(u"Top", u"Top", QStringLiteral("0"), kNumberBuffer);
    settings.marginRight = read(u"Right", u"Right", QStringLiteral("0"), kNumberBuffer);
    settings.marginBottom = read(u"Bottom", u"Bottom", QStringLiteral("0"), kNumberBuffer);
    settings.rotation = read(u"Rotate", u"Rotate", QStringLiteral("0°"), kNumberBuffer);
    settings.linearize = read(u"BLine", u"bLine", QStringLiteral("FALSE"), kNameBuffer)
                             .compare(u"TRUE", Qt::CaseInsensitive) == 0;
    settings.imageScale = read(u"Scale", u"scale", QStringLiteral("100"), kNumberBuffer);
    settings.imageOpacity = read(u"Opacity", u"opacity", QStringLiteral("100"), kNumberBuffer);

    LoadedOutput output;
    output.fileName = read(u"OutName", u"FileName", kDefaultFileName, kNameBuffer);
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
        {QStringLiteral("BLine"), QStringLiteral("bLine"),
         used.linearize ? QStringLiteral("TRUE") : QStringLiteral("FALSE")},
        {QStringLiteral("OutName"), QStringLiteral("FileName"), fileName},
        {QStringLiteral("OutPath"), QStringLiteral("FilePath"), folder},
        {QStringLiteral("Width"), QStringLiteral("SizeWidth"), used.pageWidth},
        {QStringLiteral("Height"), QStringLiteral("SizeHeight"), used.pageHeight},
        {QStringLiteral("Scale"), QStringLiteral("scale"), used.imageScale},
        {QStringLiteral("Opacity"), QStringLiteral("opacity"), used.imageOpacity},
        {QStringLiteral("Left"), QStringLiteral("Left"), used.marginLeft},
        {QStringLiteral("Top"), QStringLiteral("Top"), used.marginTop},
        {QStringLiteral("Right"), QStringLiteral("Right"), used.marginRight},
        {QStringLiteral("Bottom"), QStringLiteral("Bottom"), used.marginBottom},
        {QStringLiteral("Rotate"), QStringLiteral("Rotate"), used.rotation},
    };
    return WriteProfileStrings(settingsFile, entries);
}

void ResetConversionSettings(ConversionSettings& settings) {
    ClearPasswords(settings);
    settings.imageScale = QStringLiteral("100");
    settings.imageOpacity = QStringLiteral("100");
    settings.pageWidth = QStringLiteral("595");
    settings.pageHeight = QStringLiteral("842");
    settings.marginLeft = QStringLiteral("0");
    settings.marginTop = QStringLiteral("0");
    settings.marginRight = QStringLiteral("0");
    settings.marginBottom = QStringLiteral("0");
    settings.rotation = QStringLiteral("0°");
}

float ToSettingFloat(const QString& text) {
    const std::string narrow = WideToAnsi(text);
    const double value = ::strtod_l(narrow.c_str(), nullptr, CNumericLocale());
    // Narrowing a finite double beyond the float range is undefined; it means infinity here.
    if (value > double(FLT_MAX)) {
        return INFINITY;
    }
    if (value < -double(FLT_MAX)) {
        return -INFINITY;
    }
    return static_cast<float>(value);
}

int ToSettingInt(const QString& text) {
    const std::string narrow = WideToAnsi(text);
    const long value = ::strtol_l(narrow.c_str(), nullptr, 10, CNumericLocale());
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

} // namespace nimbra
