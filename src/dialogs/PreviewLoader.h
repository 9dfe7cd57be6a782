#pragma once

#include "PreviewImage.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <list>
#include <memory>
#include <optional>

namespace nimbra::dialogs {

// Decodes the pictures of page previews off the UI thread and keeps the last few.
//
// One picture is decoded at a time, on a thread of the loader's own; a request made while one
// is decoded waits, and a later request replaces a waiting one, so a selection that moves
// faster than the decoder never queues stale work. Results are kept in a cache bounded by
// kCacheBytes and kCacheEntries (least recently used first out) and keyed by path, size and
// modification time, so a file changed since is decoded again. Used on the UI thread only.
class PreviewLoader : public QObject {
    Q_OBJECT
public:
    // The size (in pixels of the stored image) a picture is decoded for: about the largest a
    // preview shows at 200 % scaling.
    static constexpr uint32_t kPictureSide = 640;
    static constexpr size_t kCacheBytes = size_t{24} << 20;
    static constexpr size_t kCacheEntries = 16;

    // A decoded picture, or why there is none: the image layer's error code and message.
    struct Result {
        std::shared_ptr<const imaging::PreviewImage> image;
        int errorCode = 0;
        QString errorMessage;
    };

    PreviewLoader();
    ~PreviewLoader() override;

    // The loader the program's previews share.
    static PreviewLoader& Instance();

    // The picture of `path` if it is decoded and the file unchanged since.
    std::optional<Result> Cached(const QString& path);
    // Asks for the picture of `path`: Ready(path) follows once it is in the cache (at once
    // when it already is).
    void Request(const QString& path);
    // Bytes the cached pictures hold.
    size_t CachedBytes() const;
    // Waits until no decoding runs or waits (for tests and benchmarks).
    void WaitForIdle();
    // How many decodings were started (for tests and benchmarks).
    int Decodings() const { return decodings_; }

signals:
    void Ready(const QString& path);

private:
    struct Key {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        Result result;
    };

    static Key KeyOf(const QString& path);
    void Start(const QString& path);
    void Finished(const Key& key, Result result);
    void Store(const Key& key, Result result);

    QThreadPool pool_;
    std::list<Entry> cache_; // most recently used first
    bool running_ = false;
    std::optional<QString> waiting_;
    int decodings_ = 0;
};

} // namespace nimbra::dialogs
