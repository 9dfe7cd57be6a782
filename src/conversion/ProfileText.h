#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// A profile file in the Windows initialisation-file format, held as the bytes of the file so that
// a change touches only the line it concerns and every other line (comments, blank lines,
// unknown sections and keys, even bytes that are not valid UTF-8) is written back unchanged.
// Names and values are UTF-8 bytes; nothing here needs Qt, so the command-line converter reads
// the desktop program's settings with the same rules (ProfileDocument in ProfileFile.h is the
// same document for QString callers).
//
// Reading rules, those of the Windows profile functions:
// - The text is UTF-8; a UTF-8 byte-order mark at the start is skipped. Lines end at a line
//   feed; a carriage return before it, and blanks (space, tab, vertical tab, form feed, carriage
//   return) around names and values, are not part of them.
// - "[name]" opens a section (the name runs to the last "]" of the line; text after it is
//   ignored). "key=value" holds a value: the key runs to the first "=". A line starting with ";"
//   is a comment. Any other non-blank line is a key without a value. Lines before the first
//   section belong to no section and are never found.
// - Section and key names match as SameNameIgnoringCase matches them (Unicode simple case
//   folding, as QString compares without regard to case; a byte that is not valid UTF-8 matches
//   only the same byte). Only the first section of a name is searched, and in it the first key
//   of a name: the first match wins.
// - Values are bare: the value is the text after "=" without the blanks around it. Quotes are
//   ordinary characters (unlike Windows, which drops a surrounding pair of quotes on reading),
//   so whatever the writer stores is read back exactly, apart from blanks at either end.
// - A key without a value reads as missing.
class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string content);

    // The bytes of the value of `key` in `section`, or nothing when the section or key is
    // missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // What GetPrivateProfileString gives with a buffer of `bufferSize` UTF-16 code units, over
    // UTF-8: the value, or `defaultValue` when it is missing, cut to its longest start that
    // decodes to at most bufferSize - 1 UTF-16 code units (nothing for a buffer size of 0 or
    // below). A character whose surrogate pair the cut would split is left out whole, where a
    // UTF-16 buffer would keep its first half.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue, int bufferSize) const;

    // Sets `key` in `section` to `value`: an existing value is replaced in place; a missing key
    // is appended after the last non-blank line of its section; a missing section is appended
    // at the end of the text. New lines follow the file's line endings (CRLF or LF).
    // Returns false, and changes nothing, for what a profile file cannot hold: an empty or
    // padded section or key name, a section name with "]", a key name with "=" or starting
    // with "[" or ";", or a line break in any of the three (a value with a line break would
    // otherwise plant lines of its own in the file).
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    const std::string& content() const { return bytes_; }

private:
    struct SectionSpan;
    struct KeySpan;

    std::optional<SectionSpan> findSection(std::string_view section) const;
    std::optional<KeySpan> findKey(const SectionSpan& section, std::string_view key) const;
    std::string_view lineBreak() const;

    std::string bytes_;
};

// The length in bytes of the longest start of `utf8` that decodes to at most `units` UTF-16 code
// units. The count is that of Qt's UTF-8 decoder: a character below U+10000 is one unit, one
// beyond it two, and each byte that starts no valid sequence one (it decodes to U+FFFD). A
// character that would not fit whole is left out.
std::size_t Utf8LengthWithinUtf16Units(std::string_view utf8, std::size_t units);

// Files larger than this are not taken for profile files: reading them gives no values, and
// writing refuses to touch them (a settings file of this program is a few hundred bytes).
inline constexpr std::int64_t kMaxProfileFileSize = 1024 * 1024;

// How reading a profile file from disk went.
enum class ProfileFileStatus {
    Missing,  // no file of that name
    Read,     // the text holds the file
    Unusable, // not a regular file, larger than kMaxProfileFileSize, or unreadable
};

struct ProfileTextFile {
    ProfileFileStatus status = ProfileFileStatus::Missing;
    ProfileText text; // empty unless the file was read
};

// Reads the file at `path` (the bytes of the name, as the file system takes them). Never blocks
// on a FIFO or device and never reads more than kMaxProfileFileSize bytes.
ProfileTextFile ReadProfileTextFile(const std::string& path);

} // namespace nimbra
