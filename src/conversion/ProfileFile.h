#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace nimbra {

// A profile file in the Windows initialisation-file format, held as the bytes of the file so that
// a change touches only the line it concerns and every other line (comments, blank lines,
// unknown sections and keys, even bytes that are not valid UTF-8) is written back unchanged.
//
// Reading rules, those of the Windows profile functions:
// - The text is UTF-8; a UTF-8 byte-order mark at the start is skipped. Lines end at a line feed;
//   a carriage return before it, and blanks (space, tab, vertical tab, form feed, carriage
//   return) around names and values, are not part of them.
// - "[name]" opens a section (the name runs to the last "]" of the line; text after it is
//   ignored). "key=value" holds a value: the key runs to the first "=". A line starting with ";"
//   is a comment. Any other non-blank line is a key without a value. Lines before the first
//   section belong to no section and are never found.
// - Section and key names match without regard to letter case (Unicode case folding). Only the
//   first section of a name is searched, and in it the first key of a name: the first match
//   wins.
// - Values are bare: the value is the text after "=" without the blanks around it. Quotes are
//   ordinary characters (unlike Windows, which drops a surrounding pair of quotes on reading),
//   so whatever the writer stores is read back exactly, apart from blanks at either end.
// - A key without a value reads as missing.
class ProfileDocument {
public:
    ProfileDocument() = default;
    explicit ProfileDocument(QByteArray content);

    // The value of `key` in `section`, or nothing when the section or key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;

    // What GetPrivateProfileString gives with a buffer of `bufferSize` UTF-16 code units: the
    // value, or `defaultValue` when it is missing, cut to at most bufferSize - 1 code units
    // (nothing for a buffer size of 0 or below).
    QString readString(QStringView section, QStringView key, const QString& defaultValue,
                       int bufferSize) const;

    // Sets `key` in `section` to `value`: an existing value is replaced in place; a missing key
    // is appended after the last non-blank line of its section; a missing section is appended
    // at the end of the text. New lines follow the file's line endings (CRLF or LF).
    // Returns false, and changes nothing, for what a profile file cannot hold: an empty or
    // padded section or key name, a section name with "]", a key name with "=" or starting
    // with "[" or ";", or a line break in any of the three (a value with a line break would
    // otherwise plant lines of its own in the file).
    bool setValue(QStringView section, QStringView key, QStringView value);

    const QByteArray& content() const { return bytes_; }

private:
    struct Line;
    struct SectionSpan;
    struct KeySpan;

    std::optional<SectionSpan> findSection(QStringView section) const;
    std::optional<KeySpan> findKey(const SectionSpan& section, QStringView key) const;
    QByteArray lineBreak() const;

    QByteArray bytes_;
};

// Files larger than this are not taken for profile files: reading them gives no values, and
// writing refuses to touch them (a settings file of this program is a few hundred bytes).
inline constexpr qint64 kMaxProfileFileSize = 1024 * 1024;

// The outcome of reading a profile file from disk.
struct ProfileFileContent {
    enum class Status {
        Missing,  // no file of that name
        Read,     // `document` holds the file
        Unusable, // not a regular file, larger than kMaxProfileFileSize, or unreadable
    };
    Status status = Status::Missing;
    ProfileDocument document;
};

// Reads the file at `path`. Never blocks on a FIFO or device and never reads more than
// kMaxProfileFileSize bytes.
ProfileFileContent ReadProfileFile(const QString& path);

// GetPrivateProfileString on the file at `path`: a missing or unusable file reads as empty.
QString ReadProfileString(const QString& path, QStringView section, QStringView key,
                          const QString& defaultValue, int bufferSize);

// One value to write: section, key and value.
struct ProfileEntry {
    QString section;
    QString key;
    QString value;
};

// Writes `entries` in their order into the file at `path`, as setValue does, creating the file
// when it is missing. The new file is written next to the old one and renamed over it, so a
// crash leaves either the old or the new file, never half of one. Returns false, leaving the
// file as it was, when the file is unusable, an entry cannot be held, or writing fails.
bool WriteProfileStrings(const QString& path, const std::vector<ProfileEntry>& entries);

// WritePrivateProfileString for one value; see WriteProfileStrings.
bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

} // namespace nimbra
