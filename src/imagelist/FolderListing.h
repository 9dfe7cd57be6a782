#pragma once

#include <string>
#include <vector>

namespace nimbra {

// The names of the files directly in `folder` (a file-system path, UTF-8 as the system gives
// it) that a folder scan offers to the probe, in natural name order (NaturalLess on the names'
// UTF-16, ties broken by their bytes). Skipped, besides folders: hidden entries (name starting
// with "."), read-only files (no write bit at all) and anything that is not a regular file once
// symbolic links are followed, so a FIFO or device is never opened. Whether a file is an image is
// the probe's to say. A folder that cannot be read gives an empty list.
std::vector<std::string> ListFolderCandidateNames(const std::string& folder);

} // namespace nimbra
