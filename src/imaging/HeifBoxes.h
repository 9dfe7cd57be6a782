#pragma once

// Reading what a HEIF file makes libheif and its HEVC decoder do, without libheif: for each
// HEVC-coded item, the sequence parameter sets its decoder will see (those of its hvcC property
// and those in its data), whose picture sizes the decoder allocates for; for each grid or
// overlay item, the canvas its descriptor states, which libheif allocates before placing the
// tiles, and for each derived image the items it is made of. libheif reads the same boxes; they
// are read here once more so that these can be checked against what the file declares before
// libheif decodes anything.

#include "ImageFile.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace nimbra::imaging::heif {

struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
};

// A four-character code as a number, "hvc1" as 0x68766331.
constexpr uint32_t FourCc(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

struct HeifItem {
    uint32_t id = 0;
    uint32_t type = 0;                // FourCc of the item type
    std::optional<Size> declaredSize; // none when the item has no ispe property
    // For a derived image (grid, overlay, identity): the items it is made of (dimg).
    std::vector<uint32_t> madeOf;
    // For an item with an hvcC property: its SPS NAL units (two-byte header included, as stored)
    // in the order the decoder is handed them, the hvcC arrays' first, then the data's.
    std::vector<std::vector<uint8_t>> sequenceParameterSets;
    // For a grid or overlay item: the output size its descriptor states.
    std::optional<Size> canvas;
};

// The items the item information box names a type of, in its order. Throws CorruptImage when a box
// on the way is damaged (a size beyond its container, a table beyond its box), when a grid or
// overlay descriptor is cut short, or when an item's data holds more NAL units than any real image
// does.
std::vector<HeifItem> ReadHeifItems(const ImageFile& file);

} // namespace nimbra::imaging::heif
