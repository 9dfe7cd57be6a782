#pragma once

#include "ImageEntry.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace nimbra {

// The fields the list can be sorted on.
enum class SortField { FileName, Folder, ImageType, Rows, Columns };

// The images of the next conversion, in page order, under one lock (the list lock).
//
// Every operation takes the lock for its own duration and never calls out while holding it, so
// no caller can wait for the user or for another thread with the lock held; a check for a
// duplicate and the append that follows it are one step. The list is read by the painting of
// the list control, by the conversion and by the adding jobs, and changed by the UI thread and
// the adding jobs; any thread may call any operation.
//
// The rows of the list control follow the records: after each append the appended-callback runs
// (on the appending thread, without the lock), and the window brings its rows in line.
class ImageList {
public:
    ImageList() = default;
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    int Count() const;
    // A copy of record `index`; nothing for an index outside the list.
    std::optional<ImageEntry> At(int index) const;
    // The full paths of the first `count` records (all when fewer).
    QStringList Paths(int count) const;

    // Whether a record with this folder and file name is listed; the comparison is exact
    // (UTF-16 code units: letter case counts).
    bool IsDuplicate(const QString& folder, const QString& fileName) const;
    // Appends a copy of `record` unless it is a duplicate; returns whether it was appended.
    bool Append(const ImageEntry& record);

    // Sorts every record on `field` with an unstable sort: ascending compares with less-than,
    // descending with greater-than (texts ordinal by code unit, numbers as unsigned).
    void Sort(SortField field, bool ascending);
    // Exchanges records `a` and `b`; false when either is outside the list.
    bool Swap(int a, int b);
    bool RemoveAt(int index);
    void Clear();

    // Runs after each successful Append, on the appending thread, without the lock held.
    void SetAppendedCallback(std::function<void()> callback);

    // Whether the calling thread holds the lock of some list right now; a thread that does must
    // not wait for the UI thread, which may itself be waiting for the lock.
    static bool CurrentThreadHoldsLock();

private:
    class Guard;
    static QString Key(const QString& folder, const QString& fileName);

    mutable std::mutex mutex_;
    std::vector<ImageEntry> entries_;
    // Every listed folder + '\0' + file name, so the duplicate check does not walk the list.
    QSet<QString> keys_;
    std::function<void()> appended_;
};

} // namespace nimbra
