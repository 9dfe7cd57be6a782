#pragma once

#include "ProfileText.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace nimbra {

// A profile file in the Windows initialisation-file format for QString callers: ProfileText
// (ProfileText.h) holds the bytes and applies the reading and writing rules described there;
// names go to it as UTF-8 and values come back decoded from UTF-8, each byte that is not valid
// UTF-8 as U+FFFD and a U+FEFF at a value's start kept as a character. A name that has no UTF-8
// form (a lone surrogate) matches nothing and cannot be written.
class ProfileDocument {
public:
    ProfileDocument() = default;
    explicit ProfileDocument(const QByteArray& content);
    explicit ProfileDocument(ProfileText text) : text_(std::move(text)) {}

    // The value of `key` in `section`, or nothing when the section or key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;

    // What GetPrivateProfileString gives with a buffer of `bufferSize` UTF-16 code units: the
    // value, or `defaultValue` when it is missing, cut to at most bufferSize - 1 code units
    // (nothing for a buffer size of 0 or below).
    QString readString(QStringView section, QStringView key, const QString& defaultValue,
                       int bufferSize) const;

    // Sets `key` in `section` to `value` as ProfileText::setValue does. Returns false, and
    // changes nothing, for what a profile file cannot hold (see there) and for a section or key
    // name with a lone surrogate.
    bool setValue(QStringView section, QStringView key, QStringView value);

    QByteArray content() const { return QByteArray::fromStdString(text_.content()); }

private:
    ProfileText text_;
};

// The outcome of reading a profile file from disk.
struct ProfileFileContent {
    using Status = ProfileFileStatus; // Read: `document` holds the file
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
// file as it was, when the file is unusable or write-protected (no write permission at all, or
// none for this process), an entry cannot be held, or writing fails.
bool WriteProfileStrings(const QString& path, const std::vector<ProfileEntry>& entries);

// WritePrivateProfileString for one value; see WriteProfileStrings.
bool WriteProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);

} // namespace nimbra
