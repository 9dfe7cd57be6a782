/*
 * Opens zip archives through libzip and reads whole entries into memory. OpenFile and OpenBuffer
 * build a Handle that owns the open archive and, for a buffer, the bytes beneath it. Contains and
 * Read check the entry name and use the handle under mutex_.
 */
#include "SkinArchive.h"

#include <QStringList>
#include <zip.h>

namespace nimbra::ui {

struct SkinArchive::Handle {
    QByteArray bytes; // keeps the memory of a buffer archive alive
    zip_t* zip = nullptr;
    // Closes without writing anything back. This body runs before the members are destroyed, so
    // the bytes are still there while libzip lets go of them.
    ~Handle() {
        if (zip != nullptr) {
            zip_discard(zip);
        }
    }
};

bool IsSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u'\0') ||
        name.contains(u':')) {
        return false;
    }
    const QStringList parts = name.split(u'/');
    for (const QString& part : parts) {
        // "a//b" and "a/" both yield an empty part and are refused.
        if (part.isEmpty() || part == u"." || part == u"..") {
            return false;
        }
    }
    return true;
}

SkinArchive::SkinArchive(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

SkinArchive::~SkinArchive() = default;

std::unique_ptr<SkinArchive> SkinArchive::OpenFile(const QString& path) {
    int error = 0;
    zip_t* zip = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &error);
    if (zip == nullptr) {
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->zip = zip;
    return std::unique_ptr<SkinArchive>(new SkinArchive(std::move(handle)));
}

std::unique_ptr<SkinArchive> SkinArchive::OpenBuffer(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    handle->bytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer; it does not copy it either, so the handle's bytes
    // must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(
        handle->bytes.constData(), static_cast<zip_uint64_t>(handle->bytes.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        return nullptr;
    }
    handle->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (handle->zip == nullptr) {
        // A successful open takes the source over; after a failure it still belongs to this
        // function.
        zip_source_free(source);
        return nullptr;
    }
    return std::unique_ptr<SkinArchive>(new SkinArchive(std::move(handle)));
}

bool SkinArchive::Contains(const QString& name) const {
    std::lock_guard lock(mutex_);
    return IsSafeEntryName(name) &&
           zip_name_locate(handle_->zip, name.toUtf8().constData(), 0) >= 0;
}

std::optional<QByteArray> SkinArchive::Read(const QString& name) const {
    if (!IsSafeEntryName(name)) {
        return std::nullopt;
    }
    const QByteArray utf8 = name.toUtf8();
    std::lock_guard lock(mutex_);
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The recorded size must be known and within the limit before memory is allocated for it.
    if (zip_stat(handle_->zip, utf8.constData(), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > static_cast<zip_uint64_t>(kMaxEntrySize)) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(handle_->zip, stat.index, 0);
    if (file == nullptr) {
        return std::nullopt;
    }
    QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, data.data(), stat.size);
    char extra = 0;
    // Reading past the recorded size must give 0. An entry recorded as 10 bytes that unpacks to 12
    // gives 1 here and is refused, as is a read error.
    const zip_int64_t beyond = zip_fread(file, &extra, 1);
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size || beyond != 0) {
        return std::nullopt;
    }
    return data;
}

} // namespace nimbra::ui
