#include "ImageEntry.h"

namespace nimbra {

QString ImageTypeName(uint32_t imageType) {
    switch (imageType) {
    case 0:
        return QStringLiteral("PNG");
    case 1:
        return QStringLiteral("JPEG");
    case 2:
        return QStringLiteral("GITT");
    case 3:
        return QStringLiteral("TIFF");
    case 4:
        return QStringLiteral("BMP");
    case 5:
        return QStringLiteral("JPEG2K");
    case 6:
        return QStringLiteral("JBIG2");
    default:
        return QStringLiteral("Other type");
    }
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
        text = ImageTypeName(entry.imageType);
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
