#pragma once

#include "ImageFile.h"

#include <cstdint>
#include <vector>

namespace nimbra::imaging {

// Segment types this layer looks at.
enum : uint8_t {
    kJbig2ImmediateGenericRegion = 38,
    kJbig2ImmediateLosslessGenericRegion = 39,
    kJbig2PageInformation = 48,
    kJbig2EndOfPage = 49,
    kJbig2EndOfStripe = 50,
    kJbig2EndOfFile = 51,
};

// One segment of a JBIG2 file: where its header and its data lie in the file.
struct Jbig2Segment {
    uint32_t number = 0;
    uint8_t type = 0;
    uint32_t page = 0; // 0: a global segment
    uint64_t headerOffset = 0;
    uint32_t headerLength = 0;
    uint32_t pageFieldBytes = 1; // size of the page association field, 1 or 4
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;
    bool lengthWasUnknown = false; // the header says 0xffffffff; dataLength was found by scanning
};

// The segments of one page of a JBIG2 file (ITU T.88 Annex D, sequential or random-access
// organisation): the global segments up to the end of that page, and the page's own.
struct Jbig2File {
    bool sequential = true;
    uint32_t declaredPages = 0; // 0 when the header leaves it unknown (or states 0)
    uint32_t firstPage = 0;     // page association of the page's segments
    std::vector<Jbig2Segment> segments;

    // The page's page information and its size, height resolved from the end-of-stripe
    // segments for a striped page of unknown height.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t xPixelsPerMetre = 0;
    uint32_t yPixelsPerMetre = 0;
};

// Recognises the file header's identification string.
bool HasJbig2FileHeader(const uint8_t* bytes, size_t size);

// Reads the file's header, segment headers and the page information of page `page` (0 for the
// first; pages count in the order their segments first appear). Throws CorruptImage for a
// damaged structure (segments that reach past the file, no page information, no such page, ...).
Jbig2File ReadJbig2File(const ImageFile& file, uint32_t page = 0);

// The pages the file holds (at least 1), found by walking every segment header, not as the
// header states them; damage ends the walk, counting the pages seen before it.
uint32_t CountJbig2Pages(const ImageFile& file);

} // namespace nimbra::imaging
