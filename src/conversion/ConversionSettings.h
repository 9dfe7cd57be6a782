#pragma once

#include "DocumentOptions.h"

#include <QString>

namespace nimbra {

// Every option that shapes an output document apart from its folder and file name. Numbers are
// held as the texts the user typed or picked and become numbers only when a conversion starts
// (ToSettingFloat, ToSettingInt).
//
// A newly constructed record holds empty texts and false flags; LoadConversionSettings or
// ResetConversionSettings gives every field its value.
struct ConversionSettings {
    bool linearize = false; // fast web view
    bool encryptOwner = false;
    QString ownerPassword;        // permission password
    QString ownerPasswordConfirm; // as repeated in the password dialog
    bool encryptUser = false;
    QString userPassword; // open password
    QString userPasswordConfirm;
    QString pageWidth;    // points; default "595" (A4)
    QString pageHeight;   // points; default "842"
    QString imageScale;   // per cent; default "100"
    QString imageOpacity; // per cent, 100 = opaque; default "100"
    QString marginLeft;   // points; default "0"
    QString marginTop;
    QString marginRight;
    QString marginBottom;
    QString rotation; // "0°", "90°", "180°" or "270°"; default "0°"
    // Where each page's size comes from: "width-height" (default) or "image", the image's size
    // at its resolution with the margins around it.
    QString pageSizeFrom;
    // How each page is turned: "as-set" (default), "portrait", "landscape" or "auto" (as the
    // image stands).
    QString pageOrientation;
    QString imageQuality;       // "Original" (lossless, the default) or "Smaller"
    QString maxDpi;             // Smaller: the resolution images keep on the page; default "150"
    QString jpegQuality;        // Smaller: 1 to 100; default "80"
    bool firstPageOnly = false; // of a multi-page file; default false (every page)

    bool operator==(const ConversionSettings&) const = default;
};

// What loading the settings hands the main window besides the record.
struct LoadedOutput {
    QString fileName;     // output file name; "Image.pdf" when none is stored
    int folderChoice = 0; // 0 the desktop folder, 1 the documents folder, 2 a folder of its own
    QString folder;       // output folder, as stored (the desktop folder and "/" when none is)
};

// Where the settings live and the two folders the folder choice knows. Each folder ends in "/".
struct SettingsLocations {
    QString settingsFile;
    QString desktopFolder;
    QString documentsFolder;
};

// The settings file "OutPutSet.ini" in the current directory, the user's desktop and documents
// folders (UserFolders.h: the home folder where one does not exist), each with a trailing "/".
SettingsLocations PlatformSettingsLocations();

// The settings file of the last LoadConversionSettings; before any load, the file in the
// current directory.
QString SettingsFilePath();

// Clears the passwords and password flags, reads every other option from the settings file
// (a missing file, section or key gives the default) and returns the output file name, folder
// and folder choice. The folder choice compares the whole stored folder, "/" included, with the
// desktop and then the documents folder without regard to letter case. A stored folder longer
// than 4095 code units is never cut to a different folder: the default is used instead.
LoadedOutput LoadConversionSettings(ConversionSettings& settings);
LoadedOutput LoadConversionSettings(ConversionSettings& settings,
                                    const SettingsLocations& locations);

// Writes the options of a successful conversion (never a password or password flag), the
// output file name and the output folder, each text unchanged, in one atomic replacement of
// the settings file; other lines of the file are kept. Returns whether the file was written;
// the conversion does not depend on it.
bool SaveConversionSettings(const ConversionSettings& used, const QString& fileName,
                            const QString& folder);
bool SaveConversionSettings(const QString& settingsFile, const ConversionSettings& used,
                            const QString& fileName, const QString& folder);

// Puts every option back to its default: no passwords, no fast web view, 595 x 842 points,
// no margins, scale and opacity 100, rotation "0°", the size from width and height, orientation
// "as-set", image quality "Original" (150 dpi, 80), every page of a multi-page file.
void ResetConversionSettings(ConversionSettings& settings);

// The number conversions of a starting conversion: the text goes through WideToAnsi and then
// SettingFloatFromText or SettingIntFromText (SettingNumbers.h), the C library's rules without
// its dependence on the locale: the longest leading number is taken ("90°" gives 90, "12.5abc"
// 12.5), a text that does not begin with a number gives 0, and a value beyond the range of the
// result gives that range's limit (infinity for floats).
float ToSettingFloat(const QString& text);
int ToSettingInt(const QString& text);

// The page size, margins, scale, opacity and rotation of a starting conversion: each text of
// `settings` converted by ToSettingFloat or ToSettingInt.
pdf::PageOptions PageOptionsFrom(const ConversionSettings& settings);

// The image quality of a starting conversion, as ImageQualityFromTexts reads it.
pdf::ImageQualityOptions ImageQualityFrom(const ConversionSettings& settings);

} // namespace nimbra
