/*
 * Converts between UTF-8 and UTF-16 without ever failing: malformed input turns into U+FFFD. The
 * strict decoder judges one sequence at a time, and the UTF-16 conversion drives it across the
 * text, deciding how far to move on.
 */
#include "Utf8.h"

#include <cstdint>

namespace nimbra {

// The lead byte gives the length, its own payload bits and the smallest code point that needs that
// length. Needs pos < text.size(); `value` is left alone when the result is 0.
std::size_t DecodeUtf8At(std::string_view text, std::size_t pos, char32_t& value) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        value = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t decoded = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, decoded = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, decoded = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, decoded = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80) {
            return 0;
        }
        decoded = (decoded << 6) | (byte(pos + k) & 0x3F);
    }
    // The bytes C0 80 decode to 0, below the minimum 0x80 for two bytes, so this overlong form is
    // refused.
    if (decoded < minimum || decoded > 0x10FFFF || (decoded >= 0xD800 && decoded <= 0xDFFF)) {
        return 0;
    }
    value = decoded;
    return length;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string utf16;
    utf16.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8At(text, pos, c);
        if (length == 0) {
            utf16.push_back(u'\uFFFD');
            // Moving on by a single byte lets decoding resume at the next valid lead: E2 82 41
            // gives U+FFFD twice, then "A".
            ++pos;
        } else if (c >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: its upper ten bits 0x3D give D83D, its lower ten
            // 0x200 give DE00.
            utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            pos += length;
        } else {
            utf16.push_back(static_cast<char16_t>(c));
            pos += length;
        }
    }
    return utf16;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The increment consumes the low surrogate too, so the loop does not meet it again as
            // a lone one.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

} // namespace nimbra
