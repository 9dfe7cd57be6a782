/*
 * Makes QString texts for the image information from the plain names and numbers of the lookup
 * functions. Table lookups pass through NameOrUnidentified, where null turns into a localized
 * text; the other functions format their numbers directly.
 */
#include "ImageInfoTexts.h"

#include "ImageInfoNames.h"
#include "LocalizedString.h"
#include "MessageIds.h"

namespace nimbra {

namespace {

QString NameOrUnidentified(const char* name) {
    if (name == nullptr) {
        // Localized text has no length fixed here, so it is cut; the table names are all far
        // shorter than the limit.
        return LocalizedString(kMsgUnidentified).left(kMaxInfoTextLength);
    }
    return QString::fromLatin1(name);
}

} // namespace

QString CompressionText(int compression) {
    return NameOrUnidentified(CompressionName(compression));
}

QString ColorSpaceText(int colorSpace) {
    return NameOrUnidentified(ColorSpaceName(colorSpace));
}

QString CcittSchemeText(int scheme) {
    return NameOrUnidentified(CcittSchemeName(scheme));
}

QString PixelSizeText(int rows, int columns) {
    const QString unit = LocalizedString(kMsgPixelsUnit);
    return (QString::number(rows) + unit + QStringLiteral(" × ") + QString::number(columns) + unit)
        .left(kMaxInfoTextLength);
}

QString ResolutionText(float dpi) {
    return QString::fromStdString(ResolutionName(dpi)).left(kMaxInfoTextLength);
}

// Needs no cut: the longest result is "-32768", six characters.
QString BitsPerPixelText(int bitsPerPixel) {
    return QString::fromStdString(BitsPerPixelName(bitsPerPixel));
}

} // namespace nimbra
