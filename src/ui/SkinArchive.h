#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace nimbra::ui {

// A read-only zip archive of skin files, opened from a file or from bytes in memory.
//
// Entry names are checked before any lookup: absolute names, names with a backslash, "." or
// ".." components are refused, so an entry name can never reach outside the archive. An entry
// larger than kMaxEntrySize is refused rather than read, and so is an entry whose data does not
// match its recorded size.
//
// Reads may come from any thread: the archive serialises them, as the zip library may not
// share an open archive between threads.
class SkinArchive {
public:
    static constexpr qint64 kMaxEntrySize = 64 * 1024 * 1024;

    ~SkinArchive();
    SkinArchive(const SkinArchive&) = delete;
    SkinArchive& operator=(const SkinArchive&) = delete;

    // Opens the archive file; null when it is missing or not a zip archive.
    static std::unique_ptr<SkinArchive> OpenFile(const QString& path);
    // Opens an archive held in memory (the bytes are shared, not copied); null when the bytes
    // are not a zip archive.
    static std::unique_ptr<SkinArchive> OpenBuffer(const QByteArray& bytes);

    // The bytes of the entry `name` ("folder/file.xml"), or nothing when the name is refused,
    // the entry is absent, too large or unreadable.
    std::optional<QByteArray> Read(const QString& name) const;
    bool Contains(const QString& name) const;

private:
    struct Handle;
    explicit SkinArchive(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
    mutable std::mutex mutex_;
};

// True when `name` is a relative path of plain components separated by '/'.
bool IsSafeEntryName(const QString& name);

} // namespace nimbra::ui
