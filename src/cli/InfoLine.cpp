#include "InfoLine.h"

#include "ImageEntry.h"
#include "ImageInfo.h"
#include "ImageInfoTexts.h"
#include "WideToAnsi.h"

#include <QStringList>

namespace nimbra::cli {

QString ImageInfoLine(const QString& path) {
    const imaging::ImageInfo info = imaging::ProbeImageFile(WideToAnsi(path));
    const QStringList fields = {
        path,
        ImageTypeName(static_cast<uint32_t>(info.type)),
        QString::number(info.rows),
        QString::number(info.columns),
        ResolutionText(info.xDpi),
        ResolutionText(info.yDpi),
        QString::number(info.bitsPerComponent),
        BitsPerPixelText(info.bitsPerPixel),
        CompressionText(static_cast<int>(info.compression)),
        ColorSpaceText(static_cast<int>(info.colorSpace)),
        CcittSchemeText(static_cast<int>(info.ccittScheme)),
    };
    return fields.join(u'\t');
}

} // namespace nimbra::cli
