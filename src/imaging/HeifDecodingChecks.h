#pragma once

// What a HEIF file may make libheif and its decoders do, checked before libheif decodes it. The
// decoders allocate for the sizes the coded data states (an HEVC sequence parameter set, an AV1
// frame header, a grid's descriptor), not for the sizes the file declares and the image's own
// checks have passed; a few hundred bytes can state gigapixels for a declared thumbnail.

#include "HeifBoxes.h"
#include "ImageFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::imaging::heif {

// What one decoded pixel costs: the bytes of the output the page keeps, and what the decoding
// holds at most while it runs (the coded planes and those it converts from besides the output).
// The decoding is held to the whole-image limit; the output is what the file's data must be able
// to fill, since HEVC and AV1 code smooth pictures in very few bytes (a 4K web AVIF in 27 KB).
struct PixelCost {
    uint64_t outputBytes = 0;
    uint64_t decodingBytes = 0;
};

// Throws as CheckWholeImageBytes and CheckBuffersAgainstData do (ImageTooLarge) when decoding
// `pixels` pixels at `cost` a pixel would need more than the whole-image limit, or than the
// file's data can fill; `what` names the picture in the message.
void CheckDecodedPixels(const ImageFile& file, uint64_t pixels, PixelCost cost,
                        const std::string& what);

// Throws CorruptImage when an SPS states a larger picture than its item declares (padded to
// whole coding blocks), a grid or overlay canvas is larger than its item, or a derived image is
// made of an item that is no image (libheif 1.15 stops the program on an assertion then); throws
// as CheckDecodedPixels does when such a picture fails the checks the image passed.
void CheckBeforeDecoding(const ImageFile& file, const std::vector<HeifItem>& items, PixelCost cost);

// The largest AV1 frame, in pixels, that the decoder may allocate for the file: one that passes
// the image's checks at `cost` a pixel and is no larger than the largest AV1 item declares,
// padded to whole coding blocks.
uint64_t Av1FramePixels(const ImageFile& file, const std::vector<HeifItem>& items, PixelCost cost);

} // namespace nimbra::imaging::heif
