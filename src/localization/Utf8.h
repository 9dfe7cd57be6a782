#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbra {

// Decodes the UTF-8 sequence starting at text[pos]: returns its length in bytes and stores its
// code point in `value`, or returns 0 when the byte there starts no valid sequence (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate, or beyond U+10FFFF).
std::size_t DecodeUtf8At(std::string_view text, std::size_t pos, char32_t& value);

// UTF-16 of UTF-8 text; each byte that starts no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// UTF-8 of UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace nimbra
