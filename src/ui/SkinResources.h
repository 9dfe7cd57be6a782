#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace nimbra::ui {

// The process-wide source of skin files: a folder (the resource path) and optionally a zip
// archive in it or in memory. Every layout, image and nested layout is read from here, so a
// change of archive applies to every window built afterwards. Every function may be called from
// any thread: the state is locked and an open archive serialises its reads.

// The folder of skin files; a '/' is appended when missing.
void SetResourcePath(const QString& folder);
QString GetResourcePath();

// Selects the archive `name`, relative to the resource path. With `cached` the archive is
// opened once and held open; without it the archive is opened again for every file read.
void SetResourceZip(const QString& name, bool cached);
// Selects an archive held in memory; `bytes` is kept for as long as the archive is selected.
void SetResourceZip(const QByteArray& bytes);
// The selected archive's name ("[memory]" for an archive in memory); empty when none.
QString GetResourceZip();
// Forgets the archive: files are read from the resource path folder itself.
void ClearResourceZip();

// The bytes of a skin file from the selected archive, or from the resource path folder when no
// archive is selected. Nothing when the name is unsafe (see IsSafeEntryName), the file is
// missing or too large.
std::optional<QByteArray> ReadSkinFile(const QString& name);

} // namespace nimbra::ui
