/*
 * Produces the text shown for one image record, column by column. Every column passes through the
 * same final cut, so a new case needs no length check of its own.
 */
#include "ImageEntry.h"

#include "ImageInfoNames.h"
#include "LocalizedString.h"
#include "MessageIds.h"

namespace nimbra {

QString ImageTypeName(uint32_t imageType) {
    return QString::fromLatin1(ImageTypeNameText(imageType));
}

QString CellText(const ImageEntry& entry, int column) {
    QString text;
    switch (column) {
    case 1:
        text = entry.fileName;
        break;
    case 2:
        text = QString::number(entry.rows);
        break;
    case 3:
        text = QString::number(entry.columns);
        break;
    case 4:
        // The type name goes in first; it comes from a fixed table without "%", so it cannot
        // disturb the page count's placeholder.
        text = entry.pages > 1 ? LocalizedString(kMsgTypeWithPages)
                                     .arg(ImageTypeName(entry.imageType))
                                     .arg(entry.pages)
                               : ImageTypeName(entry.imageType);
        break;
    case 5:
        text = entry.folder;
        break;
    default:
        break;
    }
    text.truncate(kMaxCellTextLength);
    return text;
}

} // namespace nimbra
