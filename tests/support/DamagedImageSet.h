#pragma once

#include <string>
#include <vector>

namespace nimbra::test {

// One file of a damaged set: what was done to which sound image, and where the file is.
struct DamagedImage {
    std::string name; // "png rgb: cut to half", ...
    std::string path;
};

// Writes a folder of damaged images as they turn up on real disks: sound images of every
// format (JPEG baseline and progressive, PNG plain, with alpha and interlaced, TIFF plain, LZW,
// JPEG-coded and fax-coded, BMP plain and RLE, GIF, JPEG 2000 file and codestream, JBIG2), each
// cut short at a quarter, half and three quarters, missing its last byte, with bytes overwritten
// in the middle and with its second half zeroed; and PNGs whose compressed data is broken while
// every chunk checksum is right. File names are unique within `folder`.
std::vector<DamagedImage> WriteDamagedImageSet(const std::string& folder);

} // namespace nimbra::test
