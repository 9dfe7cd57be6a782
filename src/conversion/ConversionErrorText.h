#pragma once

#include "MessageIds.h"
#include "PtlException.h"

#include <QString>
#include <QStringList>

namespace nimbra {

// What the user is told when a conversion fails.
struct ConversionErrorReport {
    QString text;        // the message, its first line the message of the error code
    int imageIndex = -1; // the image at fault, in list order; -1 when no image is
};

// The report of `error` for a conversion of `imagePaths`, in the string language of the calling
// thread. The first line is the message of the error code (MessageForErrorCode); an error of one
// image goes on to name it (its position in the list and its path), to say in the user's
// language what is wrong with it, and to give the reason the image layer found, as the command
// line prints it.
ConversionErrorReport DescribeConversionError(const PtlException& error,
                                              const QStringList& imagePaths);

} // namespace nimbra
