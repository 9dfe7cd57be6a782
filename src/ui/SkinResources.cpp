/*
 * Keeps one shared record of where skin files come from and reads them by name. The setters change
 * the record under its mutex; ReadSkinFile copies what it needs under the same mutex and does the
 * reading after releasing it. An empty zipName selects the folder, otherwise the archive is used,
 * either the one held open or one opened for the read. Set the folder before selecting a cached
 * archive, since its path is built at that moment.
 */
#include "SkinResources.h"

#include "SkinArchive.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <mutex>

namespace nimbra::ui {
namespace {

// Doubles as the reported name and as the mark by which ReadSkinFile knows that there is no
// archive file on disk.
const QString kMemoryArchiveName = QStringLiteral("[memory]");

struct ResourceState {
    std::mutex mutex;
    QString folder;
    QString zipName;
    bool cached = false;
    QByteArray memoryArchive;
    std::shared_ptr<SkinArchive> openArchive; // set when cached or in memory
};

ResourceState& State() {
    static ResourceState state;
    return state;
}

// Expects `folder` to end with '/' or to be empty, as SetResourcePath leaves it. The size is
// checked before reading, so an oversized file is not loaded into memory.
std::optional<QByteArray> ReadLooseFile(const QString& folder, const QString& name) {
    QFile file(folder + name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SkinArchive::kMaxEntrySize) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

void SetResourcePath(const QString& folder) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    // An archive that is already open stays open; the new folder affects loose files and archives
    // opened later.
    state.folder = folder;
    if (!state.folder.isEmpty() && !state.folder.endsWith(u'/')) {
        state.folder += u'/';
    }
}

QString GetResourcePath() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    return state.folder;
}

void SetResourceZip(const QString& name, bool cached) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    state.zipName = name;
    state.cached = cached;
    state.memoryArchive.clear();
    state.openArchive.reset();
    if (cached && !name.isEmpty()) {
        state.openArchive = SkinArchive::OpenFile(state.folder + name);
    }
}

void SetResourceZip(const QByteArray& bytes) {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    // Empty bytes leave no name, so reads go to the folder as if no archive were selected.
    state.zipName = bytes.isEmpty() ? QString() : kMemoryArchiveName;
    state.cached = true;
    state.memoryArchive = bytes;
    state.openArchive = SkinArchive::OpenBuffer(bytes);
}

QString GetResourceZip() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    return state.zipName;
}

void ClearResourceZip() {
    ResourceState& state = State();
    std::lock_guard lock(state.mutex);
    state.zipName.clear();
    state.cached = false;
    state.memoryArchive.clear();
    state.openArchive.reset();
}

std::optional<QByteArray> ReadSkinFile(const QString& name) {
    // The name is checked first because it may be joined directly to the folder path below.
    if (!IsSafeEntryName(name)) {
        return std::nullopt;
    }
    std::shared_ptr<SkinArchive> archive;
    QString folder;
    QString zipName;
    {
        ResourceState& state = State();
        std::lock_guard lock(state.mutex);
        // This copy of the shared pointer keeps the archive alive if another thread selects or
        // clears an archive during the read.
        archive = state.openArchive;
        folder = state.folder;
        zipName = state.zipName;
    }
    if (zipName.isEmpty()) {
        return ReadLooseFile(folder, name);
    }
    // An archive in memory that failed to open must not be looked for in the folder under its
    // placeholder name.
    if (!archive && zipName != kMemoryArchiveName) {
        // Not cached: the archive is opened for this one read.
        archive = SkinArchive::OpenFile(folder + zipName);
    }
    if (!archive) {
        return std::nullopt;
    }
    return archive->Read(name);
}

} // namespace nimbra::ui
