#pragma once

#include <stdexcept>
#include <string>

namespace nimbra {

// The one error type of the image layer and the PDF layer. The code tells the caller what kind
// of failure it is (the desktop program maps it to a message); the message names the file and
// the reason, for the command line and the image information dialog.
//
// An error that belongs to one image carries that image's path and the reason apart as well, so
// that a caller can point at the image and say the reason in words of its own; what() is then
// "<imagePath>: <reason>". Any other error has an empty imagePath() and its message as reason().
class PtlException : public std::runtime_error {
public:
    enum Code : int {
        CannotWriteOutput = 1003, // the output cannot be created or written
        CannotCloseOutput = 1004, // the output cannot be closed or moved into place
        CannotOpenImage = 1005,   // an image cannot be opened or read
        BadParameter = 1006,      // page size or scale not above 0, a value not finite
        CorruptImage = 1100,      // image data that is corrupt
        UnsupportedImage = 1101,  // image data of a kind that is not supported
        ImageTooLarge = 1102,     // beyond the pixel limit for formats decoded whole
        Cancelled = 1200,         // the caller asked to stop
        OutOfMemory = 5000,
    };

    PtlException(int code, const std::string& message)
        : std::runtime_error(message), code_(code), reason_(message) {}

    // An error of the image at `imagePath`.
    PtlException(int code, const std::string& imagePath, const std::string& reason)
        : std::runtime_error(imagePath + ": " + reason), code_(code), imagePath_(imagePath),
          reason_(reason) {}

    int getErrorCode() const noexcept { return code_; }
    std::string getErrorMessage() const { return what(); }
    const std::string& imagePath() const noexcept { return imagePath_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    int code_;
    std::string imagePath_;
    std::string reason_;
};

} // namespace nimbra
