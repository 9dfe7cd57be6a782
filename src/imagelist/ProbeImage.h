#pragma once

#include "ImageEntry.h"

#include <QString>

namespace nimbra {

// Probes the file `folder` + `fileName` (header only). When it is an image of one of the seven
// formats, fills `record`'s rows, columns and image type and returns true; otherwise returns
// false and leaves `record` as it was.
bool ProbeImage(const QString& folder, const QString& fileName, ImageEntry& record);

} // namespace nimbra
