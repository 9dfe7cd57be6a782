#pragma once

// What a HEIF file may make libheif and its decoders do, checked before libheif decodes it. The
// decoders allocate for the sizes the coded data states (an HEVC sequence parameter set, an AV1
// frame header, a grid's descriptor), not for the sizes the file declares and the image's own
// checks have passed; a few hundred bytes can state gigapixels for a declared thumbnail.

#include "HeifBoxes.h"
#include "ImageFile.h"

#include <cstdint>
#include <vector>

namespace nimbra::imaging::heif {

// Throws CorruptImage when an SPS states a larger picture than its item declares (padded to
// whole coding blocks), a grid or overlay canvas is larger than its item, or a derived image is
// made of an item that is no image (libheif 1.15 stops the program on an assertion then); throws
// as CheckWholeImageBytes and CheckBuffersAgainstData do when such a picture, at
// `decodingBytesPerPixel`, fails the checks the image passed.
void CheckBeforeDecoding(const ImageFile& file, const std::vector<HeifItem>& items,
                         uint64_t decodingBytesPerPixel);

// The largest AV1 frame, in pixels, that the decoder may allocate for the file: one that passes
// the image's checks at `decodingBytesPerPixel` and is no larger than the largest AV1 item
// declares, padded to whole coding blocks.
uint64_t Av1FramePixels(const ImageFile& file, const std::vector<HeifItem>& items,
                        uint64_t decodingBytesPerPixel);

} // namespace nimbra::imaging::heif
