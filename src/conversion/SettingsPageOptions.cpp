/*
 * Turns the stored texts of the settings into typed page, image-quality and document options.
 * PageOptionsFromSettingsFile reads the profile once and hands the two FromTexts functions a
 * callback that looks up one entry at a time, so they never learn where a text comes from.
 * Defaults are applied in two places: ReadEntry supplies the entry's default for a missing key,
 * and the converters here decide what a present but unusable text means.
 */
#include "SettingsPageOptions.h"

#include "CaseFold.h"
#include "SettingNumbers.h"
#include "SettingsFileEntries.h"

namespace nimbra {

namespace {

std::string ReadEntry(const ProfileText& text, const SettingsFileEntry& entry) {
    return text.readString(entry.section, entry.key, entry.defaultValue, entry.bufferSize);
}

} // namespace

// Tries the names in table order and returns the first match; an empty or unknown text falls
// through to AsSet.
pdf::PageOrientation PageOrientationFromText(std::string_view text) {
    for (const auto& [name, orientation] : pdf::kPageOrientationNames) {
        if (SameNameIgnoringCase(text, name)) {
            return orientation;
        }
    }
    return pdf::PageOrientation::AsSet;
}

pdf::PageOptions
PageOptionsFromTexts(const std::function<std::string(const SettingsFileEntry&)>& textOf) {
    const auto number = [&](const SettingsFileEntry& entry) {
        return SettingFloatFromText(textOf(entry));
    };
    pdf::PageOptions page;
    page.pageWidth = number(kPageSettings.pageWidth);
    page.pageHeight = number(kPageSettings.pageHeight);
    page.marginLeft = number(kPageSettings.marginLeft);
    page.marginTop = number(kPageSettings.marginTop);
    page.marginRight = number(kPageSettings.marginRight);
    page.marginBottom = number(kPageSettings.marginBottom);
    page.scalePercent = number(kPageSettings.imageScale);
    page.opacityPercent = number(kPageSettings.imageOpacity);
    // Read as an integer that stops at the first non-digit, so the stored "90°" gives 90 and the
    // degree sign needs no stripping.
    page.rotation = SettingIntFromText(textOf(kPageSettings.rotation));
    page.sizeFromImage =
        SameNameIgnoringCase(textOf(kPageSettings.pageSizeFrom), kPageSizeFromImage);
    page.orientation = PageOrientationFromText(textOf(kPageSettings.pageOrientation));
    return page;
}

pdf::ImageQualityOptions
ImageQualityFromTexts(const std::function<std::string(const SettingsFileEntry&)>& textOf) {
    // A number outside the limits is replaced by the entry's default, not moved to the nearest
    // limit: a maxDpi of "1300" gives 150, not 1200. Text without a leading number reads as 0,
    // which is below both lower limits, so it gives the default too.
    const auto numberIn = [&](const SettingsFileEntry& entry, int low, int high) {
        const int value = SettingIntFromText(textOf(entry));
        return value >= low && value <= high ? value : SettingIntFromText(entry.defaultValue);
    };
    pdf::ImageQualityOptions images;
    images.quality = SameNameIgnoringCase(textOf(kImageQualitySettings.quality), kQualitySmaller)
                         ? pdf::ImageQuality::Smaller
                         : pdf::ImageQuality::Original;
    images.maxDpi = numberIn(kImageQualitySettings.maxDpi, 50, 1200);
    images.jpegQuality = numberIn(kImageQualitySettings.jpegQuality, 1, 100);
    return images;
}

SettingsPageOptions PageOptionsFromSettingsFile(const std::string& path) {
    // A missing or unusable file needs no early return: its text is empty, so each lookup below
    // yields the entry's default, and the status tells the caller why.
    const ProfileTextFile file = ReadProfileTextFile(path);
    const ProfileText& text = file.text;
    SettingsPageOptions result;
    result.file = file.status;
    result.options.page = PageOptionsFromTexts(
        [&](const SettingsFileEntry& entry) { return ReadEntry(text, entry); });
    result.options.linearize =
        SameNameIgnoringCase(ReadEntry(text, kPageSettings.linearize), kSettingTrue);
    result.options.firstPageOnly =
        SameNameIgnoringCase(ReadEntry(text, kPageSettings.firstPageOnly), kSettingTrue);
    result.options.images = ImageQualityFromTexts(
        [&](const SettingsFileEntry& entry) { return ReadEntry(text, entry); });
    return result;
}

} // namespace nimbra
