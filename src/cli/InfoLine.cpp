/*
 * Turns one probe of an image file into a line of text: coded values go through name tables, plain
 * numbers are printed as they are, and the joined line carries no line break at its end.
 */
#include "InfoLine.h"

#include "ImageInfo.h"
#include "ImageInfoNames.h"
#include "MessageIds.h"
#include "StringTables.h"
#include "Utf8.h"

namespace nimbra::cli {

namespace {

// A value outside the tables is shown as the dialog shows it, with the "unidentified" text.
std::string NameOrUnidentified(const char* name) {
    if (name != nullptr) {
        return name;
    }
    const auto text = FindStringText(kLangIdEnglish, kMsgUnidentified);
    return text ? Utf16ToUtf8(*text) : std::string();
}

} // namespace

std::string ImageInfoLine(const std::string& path) {
    const imaging::ImageInfo info = imaging::ProbeImageFile(path);
    // The order here is the order of the columns, so an entry inserted in the middle shifts the
    // later ones for anyone who splits the line at tabs.
    const std::string fields[] = {
        path,
        ImageTypeNameText(static_cast<uint32_t>(info.type)),
        std::to_string(info.rows),
        std::to_string(info.columns),
        ResolutionName(info.xDpi),
        ResolutionName(info.yDpi),
        std::to_string(info.bitsPerComponent),
        BitsPerPixelName(info.bitsPerPixel),
        NameOrUnidentified(CompressionName(static_cast<int>(info.compression))),
        NameOrUnidentified(ColorSpaceName(static_cast<int>(info.colorSpace))),
        NameOrUnidentified(CcittSchemeName(static_cast<int>(info.ccittScheme))),
        std::to_string(info.documentPages),
    };
    std::string line = fields[0];
    // Starting at 1 puts tabs between fields only: twelve fields give eleven tabs, and an empty
    // field still keeps its column.
    for (std::size_t i = 1; i < std::size(fields); ++i) {
        line += '\t';
        line += fields[i];
    }
    return line;
}

} // namespace nimbra::cli
