#pragma once

#include <QString>
#include <string>

namespace nimbra {

// The narrow form of a text for the image and PDF layers and for the C number parsers. The
// narrow code page of this platform is UTF-8, so every file name reaches the libraries intact;
// a lone surrogate, which has no UTF-8 form, becomes U+FFFD.
std::string WideToAnsi(const QString& text);

} // namespace nimbra
