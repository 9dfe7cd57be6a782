#pragma once

#include <string_view>

namespace nimbra {

// Read buffers of the settings file, in UTF-16 code units (GetPrivateProfileString's buffer
// sizes): numbers and short texts, and names.
inline constexpr int kSettingNumberBuffer = 100;
inline constexpr int kSettingNameBuffer = 260;

// One option in the settings file: where it is stored, the UTF-8 text it reads as when the file
// has none, and the buffer its text is read through (which cuts it to bufferSize - 1 units).
struct SettingsFileEntry {
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
    int bufferSize = kSettingNumberBuffer;
};

// The texts of the on/off flags (fast web view, first page only); reading compares with
// kSettingTrue without regard to case.
inline constexpr std::string_view kSettingTrue = "TRUE";
inline constexpr std::string_view kSettingFalse = "FALSE";

// The page options and the fast-web-view flag as the desktop program stores them, shared by the
// desktop program (ConversionSettings.h) and the command line (SettingsPageOptions.h).
struct PageSettingsEntries {
    SettingsFileEntry pageWidth{"Width", "SizeWidth", "595"};
    SettingsFileEntry pageHeight{"Height", "SizeHeight", "842"};
    SettingsFileEntry marginLeft{"Left", "Left", "0"};
    SettingsFileEntry marginTop{"Top", "Top", "0"};
    SettingsFileEntry marginRight{"Right", "Right", "0"};
    SettingsFileEntry marginBottom{"Bottom", "Bottom", "0"};
    SettingsFileEntry rotation{"Rotate", "Rotate", "0\xC2\xB0"}; // "0°"
    SettingsFileEntry linearize{"BLine", "bLine", kSettingFalse, kSettingNameBuffer};
    SettingsFileEntry imageScale{"Scale", "scale", "100"};
    SettingsFileEntry imageOpacity{"Opacity", "opacity", "100"};
    // Added by this edition under sections of their own, so that a file an older copy wrote
    // reads as before and a copy that knows nothing of them ignores them.
    // Where each page's size comes from: "width-height" (the default, kPageSizeFromSetting) or
    // "image" (kPageSizeFromImage); any other text reads as the default.
    SettingsFileEntry pageSizeFrom{"PageSize", "SizeFrom", "width-height"};
    // One of the names of pdf::kPageOrientationNames; any other text reads as "as-set".
    SettingsFileEntry pageOrientation{"PageOrientation", "Orientation", "as-set"};
    // Only the first page of a multi-page TIFF or JBIG2 file; a file without it gives every page.
    SettingsFileEntry firstPageOnly{"Pages", "FirstPageOnly", kSettingFalse, kSettingNameBuffer};
};
inline constexpr PageSettingsEntries kPageSettings{};

// The texts of where the page size comes from: the stored width and height, or each page's
// image ("Same as image"). Reading compares without regard to case.
inline constexpr std::string_view kPageSizeFromSetting = kPageSettings.pageSizeFrom.defaultValue;
inline constexpr std::string_view kPageSizeFromImage = "image";

// The image quality, each value in a section of its own: a file written before they existed
// reads as "Original", the lossless embedding.
inline constexpr std::string_view kQualitySmaller = "Smaller";
struct ImageQualityEntries {
    SettingsFileEntry quality{"ImageQuality", "Quality", "Original"};
    SettingsFileEntry maxDpi{"MaxDpi", "MaxDpi", "150"};
    SettingsFileEntry jpegQuality{"JpegQuality", "JpegQuality", "80"};
};
inline constexpr ImageQualityEntries kImageQualitySettings{};

} // namespace nimbra
