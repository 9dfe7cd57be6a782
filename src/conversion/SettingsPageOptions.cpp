#include "SettingsPageOptions.h"

#include "CaseFold.h"
#include "SettingNumbers.h"
#include "SettingsFileEntries.h"

namespace nimbra {

namespace {

std::string ReadEntry(const ProfileText& text, const SettingsFileEntry& entry) {
    return text.readString(entry.section, entry.key, entry.defaultValue, entry.bufferSize);
}

float ReadFloat(const ProfileText& text, const SettingsFileEntry& entry) {
    return SettingFloatFromText(ReadEntry(text, entry));
}

} // namespace

SettingsPageOptions PageOptionsFromSettingsFile(const std::string& path) {
    const ProfileTextFile file = ReadProfileTextFile(path);
    const ProfileText& text = file.text;
    SettingsPageOptions result;
    result.file = file.status;
    pdf::PageOptions& page = result.options.page;
    page.pageWidth = ReadFloat(text, kPageSettings.pageWidth);
    page.pageHeight = ReadFloat(text, kPageSettings.pageHeight);
    page.marginLeft = ReadFloat(text, kPageSettings.marginLeft);
    page.marginTop = ReadFloat(text, kPageSettings.marginTop);
    page.marginRight = ReadFloat(text, kPageSettings.marginRight);
    page.marginBottom = ReadFloat(text, kPageSettings.marginBottom);
    page.scalePercent = ReadFloat(text, kPageSettings.imageScale);
    page.opacityPercent = ReadFloat(text, kPageSettings.imageOpacity);
    page.rotation = SettingIntFromText(ReadEntry(text, kPageSettings.rotation));
    result.options.linearize =
        SameNameIgnoringCase(ReadEntry(text, kPageSettings.linearize), kSettingTrue);
    return result;
}

} // namespace nimbra
