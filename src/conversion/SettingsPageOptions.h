#pragma once

#include "DocumentOptions.h"
#include "ProfileText.h"
#include "SettingsFileEntries.h"

#include <functional>
#include <string>

namespace nimbra {

// The page options of the desktop program's settings file (OutPutSet.ini), as a conversion
// started from the desktop program would use them.
struct SettingsPageOptions {
    // Missing and Unusable leave every option at its default; Unusable means the path names
    // something that is not taken for a settings file (not a regular file, larger than
    // kMaxProfileFileSize, or unreadable), which a caller may want to refuse.
    ProfileFileStatus file = ProfileFileStatus::Missing;
    // Page size, margins, scale, opacity, rotation, fast web view, first page only and image
    // quality from the file; the passwords are left empty, as the file never holds them.
    pdf::DocumentOptions options;
};

// The page options from the texts of their entries in kPageSettings: `textOf` gives the UTF-8
// text an entry holds, which SettingFloatFromText or SettingIntFromText turns into the number.
// The settings file and the desktop program's own record both go through here, so the two
// cannot tie an entry to different options.
pdf::PageOptions
PageOptionsFromTexts(const std::function<std::string(const SettingsFileEntry&)>& textOf);

// The orientation rule a stored text names (pdf::kPageOrientationNames, without regard to
// case); any other text is "as-set", the rule of a file that predates it.
pdf::PageOrientation PageOrientationFromText(std::string_view text);

// The image quality from the texts of its entries in kImageQualitySettings: "Smaller" in any
// letter case is ImageQuality::Smaller, anything else Original; a resolution outside 50 to 1200
// dpi or a JPEG quality outside 1 to 100 (as SettingIntFromText reads it) takes its default.
pdf::ImageQualityOptions
ImageQualityFromTexts(const std::function<std::string(const SettingsFileEntry&)>& textOf);

// Reads the page options from the settings file at `path` (the bytes of the name) without Qt,
// giving exactly what LoadConversionSettings followed by ToSettingFloat and ToSettingInt gives:
// a missing file, section or key gives the default ("595", "842", "0" for each margin, "100"
// for scale and opacity, "0°", the size from width and height, orientation "as-set"), each text is
// cut as its read buffer cuts it (99 UTF-16 code units, 259 for the fast-web-view flag) and
// converted by SettingFloatFromText or SettingIntFromText, and fast web view is on when the flag
// reads "TRUE" in any letter case.
SettingsPageOptions PageOptionsFromSettingsFile(const std::string& path);

} // namespace nimbra
