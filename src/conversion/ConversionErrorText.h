#pragma once

#include "PtlException.h"

#include <QString>
#include <QStringList>

namespace nimbra {

// Message ids of what a failed conversion says beyond its first line (string table ids).
inline constexpr unsigned kMsgImageOfList = 325;      // "Image %1 of %2: %3"
inline constexpr unsigned kMsgImageUnreadable = 326;  // the file cannot be read
inline constexpr unsigned kMsgImageGone = 327;        // the file no longer exists
inline constexpr unsigned kMsgImageDamaged = 328;     // the image data is damaged
inline constexpr unsigned kMsgImageUnsupported = 329; // a kind of image that cannot be converted
inline constexpr unsigned kMsgImageTooLarge = 330;    // too large to convert
inline constexpr unsigned kMsgErrorDetails = 331;     // "Details: %1"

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
