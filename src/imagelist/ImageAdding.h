#pragma once

#include "ImageList.h"
#include "JobProgress.h"
#include "MessageIds.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace nimbra {

// Shows a message by its string id and returns when the user has closed it. Called on the
// adding thread, never with the list lock held.
using MessageSink = std::function<void(unsigned messageId)>;

// The record of the file at `path` before probing: `folder` everything up to and including the
// last '/', `fileName` the rest; no dimensions and the type of a record not probed.
ImageEntry RecordForPath(const QString& path);

// The folder with a '/' at its end.
QString WithTrailingSlash(const QString& folder);

// Appends `record` unless it is listed already, in which case message 178 is shown; returns
// whether it was appended.
bool AppendEntry(ImageList& list, const ImageEntry& record, const MessageSink& message);

// Adds the images directly in `folder` (not in its subfolders), in natural name order: each
// candidate (hidden, read-only and special files are never candidates) is probed, and a usable
// image not listed yet is appended. Files that fail the probe and duplicates are skipped
// silently. Returns the number of images added; a folder that cannot be read gives 0.
// `progress`, when given, counts the candidates probed; when it asks the job to stop, the scan
// ends before the next candidate.
int ScanFolder(ImageList& list, const QString& folder, JobProgress* progress = nullptr);

// Adds dropped files and folders in the order given: a folder is scanned as by ScanFolder
// (message 174 when it gives no new image), a file is probed and appended when usable (an
// unusable file is skipped silently, a listed one gives message 178). Paths longer than a file
// system path can be are skipped. When `progress` asks the job to stop, adding ends before the
// next file, without a message.
void AddDroppedPaths(ImageList& list, const QStringList& paths, const MessageSink& message,
                     JobProgress* progress = nullptr);

} // namespace nimbra
