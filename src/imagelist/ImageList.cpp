/*
 * Keeps the image records in a vector for their order and a set of keys for quick duplicate
 * checks, both guarded by one mutex. Each change to the records must leave the set holding exactly
 * the keys of the listed records. Methods take the lock through Guard, which also counts it for
 * the calling thread. The mutex is not recursive, so a method must not call another locking method
 * while its Guard lives.
 */
#include "ImageList.h"

#include <algorithm>

namespace nimbra {
namespace {

// One counter per thread, shared by all lists, so it needs no synchronization of its own.
thread_local int locksHeld = 0;

template <class Field> void SortBy(std::vector<ImageEntry>& entries, Field field, bool ascending) {
    if (ascending) {
        std::sort(
            entries.begin(), entries.end(),
            [field](const ImageEntry& a, const ImageEntry& b) { return field(a) < field(b); });
    } else {
        // Descending uses greater-than rather than a negated less-than: equal fields must compare
        // false both ways, or std::sort has undefined behaviour.
        std::sort(
            entries.begin(), entries.end(),
            [field](const ImageEntry& a, const ImageEntry& b) { return field(a) > field(b); });
    }
}

} // namespace

// The list lock, counted per thread so that CurrentThreadHoldsLock can tell.
class ImageList::Guard {
public:
    // The mutex is taken before the count rises. On the way out the count drops first, since the
    // destructor body runs before lock_ is destroyed.
    explicit Guard(std::mutex& mutex) : lock_(mutex) { ++locksHeld; }
    ~Guard() { --locksHeld; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

bool ImageList::CurrentThreadHoldsLock() {
    return locksHeld > 0;
}

// Without the separator, "a" with "bc" and "ab" with "c" would give the same key.
QString ImageList::Key(const QString& folder, const QString& fileName) {
    // A file name holds no NUL, so the key is unambiguous.
    return folder + QChar(u'\0') + fileName;
}

int ImageList::Count() const {
    Guard guard(mutex_);
    return static_cast<int>(entries_.size());
}

std::optional<ImageEntry> ImageList::At(int index) const {
    Guard guard(mutex_);
    if (index < 0 || index >= static_cast<int>(entries_.size())) {
        return std::nullopt;
    }
    // The copy is made before the guard is released, so later changes to the list do not reach the
    // caller's record.
    return entries_[static_cast<size_t>(index)];
}

QStringList ImageList::Paths(int count) const {
    Guard guard(mutex_);
    QStringList paths;
    const int n = std::min(count, static_cast<int>(entries_.size()));
    paths.reserve(n);
    for (int i = 0; i < n; ++i) {
        const ImageEntry& entry = entries_[static_cast<size_t>(i)];
        paths << entry.folder + entry.fileName;
    }
    return paths;
}

bool ImageList::IsDuplicate(const QString& folder, const QString& fileName) const {
    Guard guard(mutex_);
    return keys_.contains(Key(folder, fileName));
}

// Check and insertion share one lock, so two threads adding the same file cannot both succeed. A
// duplicate returns early and does not run the callback.
bool ImageList::Append(const ImageEntry& record) {
    std::function<void()> appended;
    {
        Guard guard(mutex_);
        const QString key = Key(record.folder, record.fileName);
        if (keys_.contains(key)) {
            return false;
        }
        entries_.push_back(record);
        keys_.insert(key);
        // Copied under the lock and run after it is released: the callback may then use this list
        // without deadlock, and another thread may replace appended_ meanwhile.
        appended = appended_;
    }
    if (appended) {
        appended();
    }
    return true;
}

void ImageList::Sort(SortField field, bool ascending) {
    Guard guard(mutex_);
    switch (field) {
    case SortField::FileName:
        // The explicit reference return type spares a QString copy at each comparison.
        SortBy(
            entries_, [](const ImageEntry& e) -> const QString& { return e.fileName; }, ascending);
        break;
    case SortField::Folder:
        SortBy(
            entries_, [](const ImageEntry& e) -> const QString& { return e.folder; }, ascending);
        break;
    case SortField::ImageType:
        SortBy(
            entries_, [](const ImageEntry& e) { return e.imageType; }, ascending);
        break;
    case SortField::Rows:
        SortBy(
            entries_, [](const ImageEntry& e) { return e.rows; }, ascending);
        break;
    case SortField::Columns:
        SortBy(
            entries_, [](const ImageEntry& e) { return e.columns; }, ascending);
        break;
    }
}

bool ImageList::Swap(int a, int b) {
    Guard guard(mutex_);
    const int n = static_cast<int>(entries_.size());
    if (a < 0 || b < 0 || a >= n || b >= n) {
        return false;
    }
    // Keys carry no position, so neither swapping nor sorting touches keys_.
    std::swap(entries_[static_cast<size_t>(a)], entries_[static_cast<size_t>(b)]);
    return true;
}

bool ImageList::RemoveAt(int index) {
    Guard guard(mutex_);
    if (index < 0 || index >= static_cast<int>(entries_.size())) {
        return false;
    }
    const auto it = entries_.begin() + index;
    // The key is built from the record, so it must be removed before erase destroys that record
    // and invalidates the iterator.
    keys_.remove(Key(it->folder, it->fileName));
    entries_.erase(it);
    return true;
}

void ImageList::Clear() {
    Guard guard(mutex_);
    // Both go together; a key left behind would make Append refuse that file as a duplicate.
    entries_.clear();
    keys_.clear();
}

void ImageList::SetAppendedCallback(std::function<void()> callback) {
    Guard guard(mutex_);
    appended_ = std::move(callback);
}

} // namespace nimbra
