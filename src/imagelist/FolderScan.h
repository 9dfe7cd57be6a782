#pragma once

#include <QString>
#include <QStringList>

namespace nimbra {

// The files of `folder` (not its subfolders) that a folder scan offers to the probe, in natural
// name order. Skipped, besides folders: hidden entries (name starting with "."), read-only files
// (no write bit at all) and anything that is not a regular file, so a FIFO or device is never
// opened. Whether a file is an image is the probe's to say. A folder that cannot be read gives
// an empty list.
QStringList ListFolderCandidates(const QString& folder);

// Natural name order, as file managers show names: letters without regard to case, runs of
// digits compared as numbers ("page2" before "page10"); names equal that way fall back to an
// exact comparison, so the order is total.
bool NaturalLess(const QString& a, const QString& b);

} // namespace nimbra
