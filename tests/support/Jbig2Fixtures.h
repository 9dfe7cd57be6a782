#pragma once

#include "SourceImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

// A JBIG2 file for tests: each page one immediate generic region coded with MMR (the fax coding
// of libtiff), in any of the file organisations and page information variants.
struct Jbig2Options {
    uint32_t width = 45;
    uint32_t height = 21;
    bool randomAccess = false; // else sequential
    bool pagesUnknown = false; // the header leaves the page count out
    uint32_t pages = 1;        // each page the same bitmap, unless pagesDiffer
    bool pagesDiffer = false;  // page p (from 1) is 2 * (p - 1) rows higher than the first
    uint32_t xPixelsPerMetre = 0;
    uint32_t yPixelsPerMetre = 0;
    bool striped = false;           // page height unknown, given by an end-of-stripe segment
    bool unknownDataLength = false; // the region's length left 0xffffffff (sequential only)
    bool globalComment = false;     // a global comment extension segment before the page
};

// Writes the file and returns the first page's bitmap: channels 1, bitDepth 1, 1 for black (as
// JBIG2 stores it).
SourceImage WriteJbig2(const std::string& path, const Jbig2Options& options);

// The page that the `jbig2dec` command decodes from `arguments` (file names and options,
// quoted), as a bitmap with 1 for black; empty with width 0 when the command fails.
SourceImage DecodeWithJbig2dec(const std::string& arguments, const std::string& scratchFolder);

// The same page as packed rows, most significant bit first, 1 for black, bits past the last
// pixel clear; no rows when the command fails. Quicker for full-size scans.
std::vector<std::vector<uint8_t>> DecodeRowsWithJbig2dec(const std::string& arguments,
                                                         const std::string& scratchFolder,
                                                         uint32_t* width = nullptr);

} // namespace nimbra::test
