/*
 * Turns paths into list records: a path is split into folder and file name, ProbeImage fills in
 * the record, and ImageList::Append has the last word on duplicates. Dropped folders go through
 * ScanFolder and dropped files are handled one by one. Both share an optional JobProgress, which
 * carries counts out and the stop request in.
 */
#include "ImageAdding.h"

#include "FolderScan.h"
#include "ProbeImage.h"

#include <QFileInfo>

namespace nimbra {
namespace {

// The longest path the file system takes (PATH_MAX less its terminating zero); longer paths
// are refused rather than cut to a different file.
constexpr int kMaxPathUnits = 4095;

// Raises the total before the done count. A folder of 3 candidates adds 3 to the total at once,
// then 1 to done after each probe, whether or not the image was added.
void CountProgress(JobProgress* progress, int64_t doneSteps, int64_t moreSteps = 0) {
    if (progress != nullptr) {
        progress->total.fetch_add(moreSteps, std::memory_order_relaxed);
        progress->done.fetch_add(doneSteps, std::memory_order_relaxed);
    }
}

bool StopRequested(const JobProgress* progress) {
    return progress != nullptr && progress->stop.load();
}

} // namespace

ImageEntry RecordForPath(const QString& path) {
    ImageEntry record;
    // "/a/b.png" gives "/a/" and "b.png". Without a slash the index is -1, so the folder is empty
    // and the name is the whole path.
    const qsizetype slash = path.lastIndexOf(u'/');
    record.folder = path.left(slash + 1);
    record.fileName = path.mid(slash + 1);
    return record;
}

QString WithTrailingSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool AppendEntry(ImageList& list, const ImageEntry& record, const MessageSink& message) {
    if (list.Append(record)) {
        return true;
    }
    if (message) {
        message(kMsgAlreadyListed);
    }
    return false;
}

int ScanFolder(ImageList& list, const QString& folder, JobProgress* progress) {
    const QString base = WithTrailingSlash(folder);
    if (base.size() > kMaxPathUnits) {
        return 0;
    }
    const QStringList names = ListFolderCandidates(base);
    CountProgress(progress, 0, names.size());
    int added = 0;
    for (const QString& name : names) {
        if (StopRequested(progress)) {
            break;
        }
        ImageEntry record;
        record.folder = base;
        record.fileName = name;
        // Append runs only after a successful probe, and its refusal of a duplicate keeps the
        // count to new images.
        if (ProbeImage(base, name, record) && list.Append(record)) {
            ++added;
        }
        CountProgress(progress, 1);
    }
    return added;
}

void AddDroppedPaths(ImageList& list, const QStringList& paths, const MessageSink& message,
                     JobProgress* progress) {
    for (const QString& path : paths) {
        if (StopRequested(progress)) {
            break;
        }
        if (path.isEmpty() || path.size() > kMaxPathUnits) {
            continue;
        }
        if (QFileInfo(path).isDir()) {
            // A stopped scan can also return 0, so the stop flag is read again before telling the
            // user that nothing new was found.
            if (ScanFolder(list, path, progress) == 0 && !StopRequested(progress) && message) {
                message(kMsgNoNewImage);
            }
            continue;
        }
        CountProgress(progress, 0, 1);
        ImageEntry record = RecordForPath(path);
        if (ProbeImage(record.folder, record.fileName, record)) {
            AppendEntry(list, record, message);
        }
        CountProgress(progress, 1);
    }
}

} // namespace nimbra
