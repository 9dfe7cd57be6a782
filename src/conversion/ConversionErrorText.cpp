#include "ConversionErrorText.h"

#include "ConversionJob.h"
#include "LocalizedString.h"

#include <QFileInfo>

namespace nimbra {
namespace {

int IndexOfImage(const QStringList& imagePaths, const std::string& path) {
    const QString wanted = QString::fromStdString(path);
    return static_cast<int>(imagePaths.indexOf(wanted));
}

// What is wrong with the image, in the user's words; empty when the code says nothing more
// than the first line already does.
QString WhatIsWrong(int code, const QString& path) {
    switch (code) {
    case PtlException::CannotOpenImage:
        return LocalizedString(QFileInfo::exists(path) ? kMsgImageUnreadable : kMsgImageGone);
    case PtlException::CorruptImage:
        return LocalizedString(kMsgImageDamaged);
    case PtlException::UnsupportedImage:
        return LocalizedString(kMsgImageUnsupported);
    case PtlException::ImageTooLarge:
        return LocalizedString(kMsgImageTooLarge);
    default:
        return {};
    }
}

QStringList ImageErrorLines(const PtlException& error, const QStringList& imagePaths, int index) {
    const QString path = QString::fromStdString(error.imagePath());
    QStringList lines;
    // One arg() call fills every place at once, so a '%' in the path stays as it is.
    lines << (index >= 0
                  ? LocalizedString(kMsgImageOfList)
                        .arg(QString::number(index + 1), QString::number(imagePaths.size()), path)
                  : path);
    const QString wrong = WhatIsWrong(error.getErrorCode(), path);
    if (!wrong.isEmpty()) {
        lines << wrong;
    }
    if (!error.reason().empty()) {
        lines << LocalizedString(kMsgErrorDetails).arg(QString::fromStdString(error.reason()));
    }
    return lines;
}

} // namespace

ConversionErrorReport DescribeConversionError(const PtlException& error,
                                              const QStringList& imagePaths) {
    ConversionErrorReport report;
    QStringList lines{LocalizedString(MessageForErrorCode(error.getErrorCode()))};
    if (!error.imagePath().empty()) {
        report.imageIndex = IndexOfImage(imagePaths, error.imagePath());
        lines << ImageErrorLines(error, imagePaths, report.imageIndex);
    }
    report.text = lines.join(u'\n');
    return report;
}

} // namespace nimbra
