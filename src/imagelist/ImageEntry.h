#pragma once

#include <QString>
#include <cstdint>

namespace nimbra {

// The image type of a record whose file has not been probed successfully.
inline constexpr uint32_t kImageTypeNotProbed = 10000;

// One image of the list. The full path of the image is `folder` followed directly by
// `fileName`. Records are values: copies are independent.
struct ImageEntry {
    QString fileName;                         // name with extension, without folder
    uint32_t rows = 0;                        // pixel rows
    uint32_t columns = 0;                     // pixel columns
    uint32_t imageType = kImageTypeNotProbed; // 0 PNG, 1 JPEG, 2 GIF, 3 TIFF, 4 BMP, 5 JPEG 2000,
                                              // 6 JBIG2, 7 WebP, 8 HEIC, 9 AVIF
    QString folder;                           // always ends in "/"
    uint32_t pages = 1; // the pages a conversion takes from the file (multi-page TIFF, JBIG2)

    bool operator==(const ImageEntry&) const = default;
};

// The name of an image type, the same in every language: "PNG", "JPEG", "GITT" (GIF), "TIFF",
// "BMP", "JPEG2K", "JBIG2", "WebP", "HEIC", "AVIF", and "Other type" for any other value.
QString ImageTypeName(uint32_t imageType);

// The longest cell text of the list, in UTF-16 code units.
inline constexpr int kMaxCellTextLength = 259;

// The text of a list cell for `entry`: column 1 the file name, 2 the rows, 3 the columns (in
// decimal), 4 the type name (with the page count of a file of several pages, string 430 in the
// string language of the calling thread), 5 the folder; column 0 and any other column are
// empty. Texts are taken as they are (a "%" shows unchanged) and cut to kMaxCellTextLength code
// units.
QString CellText(const ImageEntry& entry, int column);

} // namespace nimbra
