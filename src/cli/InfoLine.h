#pragma once

#include <string>

namespace nimbra::cli {

// The image information of `path` as one tab-separated line: the path, the type, rows, columns,
// horizontal and vertical resolution, bits per component, bits per pixel, compression, colour
// space and fax scheme, worded as the image information dialog words them (in English), and the
// pages a conversion takes from the file (those of a multi-page TIFF or JBIG2 file). Throws
// PtlException when the file cannot be probed.
std::string ImageInfoLine(const std::string& path);

} // namespace nimbra::cli
