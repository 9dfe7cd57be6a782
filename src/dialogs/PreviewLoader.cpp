/*
 * Feeds page previews with pictures decoded on a worker thread. Request answers from the cache,
 * leaves the path waiting behind a running decoding, or calls Start; the worker posts its result
 * back to Finished, which stores it, takes up the waiting path and emits Ready. The worker itself
 * touches neither the cache nor the flags, so they need no lock.
 */
#include "PreviewLoader.h"

#include "PtlException.h"
#include "WideToAnsi.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <new>
#include <utility>

namespace nimbra::dialogs {

PreviewLoader::PreviewLoader() {
    pool_.setMaxThreadCount(1);
}

PreviewLoader::~PreviewLoader() {
    // The worker task uses this object, so it has to end first.
    pool_.waitForDone();
}

PreviewLoader& PreviewLoader::Instance() {
    static PreviewLoader loader;
    return loader;
}

PreviewLoader::Key PreviewLoader::KeyOf(const QString& path) {
    const QFileInfo info(path);
    // A missing file gets size -1 and no time, so its cached failure stops matching once the file
    // appears.
    return Key{path, info.exists() ? info.size() : -1,
               info.exists() ? info.lastModified() : QDateTime()};
}

std::optional<PreviewLoader::Result> PreviewLoader::Cached(const QString& path) {
    const Key key = KeyOf(path);
    for (auto entry = cache_.begin(); entry != cache_.end(); ++entry) {
        if (entry->key == key) {
            cache_.splice(cache_.begin(), cache_, entry);
            return cache_.front().result;
        }
    }
    return std::nullopt;
}

void PreviewLoader::Request(const QString& path) {
    if (Cached(path)) {
        emit Ready(path);
        return;
    }
    if (running_) {
        waiting_ = path; // replaces any older request that has not started
        return;
    }
    Start(path);
}

void PreviewLoader::Start(const QString& path) {
    running_ = true;
    ++decodings_;
    // Read before decoding: a file changed meanwhile no longer matches this key and is decoded
    // again when next requested.
    const Key key = KeyOf(path);
    pool_.start([this, key] {
        Result result;
        try {
            result.image = std::make_shared<const imaging::PreviewImage>(
                imaging::DecodePreview(WideToAnsi(key.path), kPictureSide, kPictureSide));
        } catch (const PtlException& e) {
            result.errorCode = e.getErrorCode();
            result.errorMessage = QString::fromStdString(e.getErrorMessage());
        } catch (const std::bad_alloc&) {
            result.errorCode = PtlException::OutOfMemory;
        }
        QMetaObject::invokeMethod(
            this, [this, key, result] { Finished(key, result); }, Qt::QueuedConnection);
    });
}

void PreviewLoader::Finished(const Key& key, Result result) {
    running_ = false;
    Store(key, std::move(result));
    // The waiting request goes first: a request that a receiver of Ready makes then waits its
    // turn instead of starting a second decoding beside it.
    if (waiting_) {
        // waiting_ is emptied before Request runs, which may start a new decoding.
        Request(*std::exchange(waiting_, std::nullopt));
    }
    emit Ready(key.path);
}

void PreviewLoader::Store(const Key& key, Result result) {
    cache_.remove_if([&key](const Entry& entry) { return entry.key.path == key.path; });
    cache_.push_front(Entry{key, std::move(result)});
    // The newest entry stays even if it alone exceeds kCacheBytes.
    while (cache_.size() > 1 && (cache_.size() > kCacheEntries || CachedBytes() > kCacheBytes)) {
        cache_.pop_back();
    }
}

size_t PreviewLoader::CachedBytes() const {
    size_t bytes = 0;
    for (const Entry& entry : cache_) {
        bytes += entry.result.image ? entry.result.image->memoryBytes() : 0;
    }
    return bytes;
}

void PreviewLoader::WaitForIdle() {
    // Finished runs from the posted events and may start the waiting path, hence the loop.
    while (running_ || waiting_) {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

} // namespace nimbra::dialogs
