#pragma once

// The table of the image formats behind ProbeImageFile and OpenImageForEmbedding, and the
// checks every format's header reader shares.

#include "EncodedImage.h"
#include "ImageFile.h"
#include "ImageInfo.h"
#include "PixelReader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nimbra::imaging {

// One image format: how it is recognised by its first bytes and read.
struct ImageFormat {
    GraphicType type;
    const char* name;
    bool (*recognise)(std::span<const uint8_t> head);
    ImageInfo (*probe)(ImageFile& file, uint32_t page);
    std::optional<EncodedImage> (*passThrough)(ImageFile& file, const ImageInfo& info,
                                               uint32_t page);
    std::unique_ptr<PixelReader> (*openPixels)(const std::string& path, uint32_t page);
};

// The format of `file` by its content. Throws UnsupportedImage when no format recognises it.
const ImageFormat& RecogniseImageFormat(ImageFile& file);

// Probes page `page` of an opened file of the given format and checks the size it reports.
ImageInfo ProbeRecognisedImage(ImageFile& file, const ImageFormat& format, uint32_t page);

// A resolution as a file states it, or 72 where it states none or nonsense (not finite, below 1,
// beyond any real device).
float SaneDpi(double dpi);

// Throws CorruptImage unless both sizes are at least 1 and at most kMaxDimension.
void CheckImageSize(const std::string& path, uint64_t width, uint64_t height);

// Throws ImageTooLarge when an image that must be decoded whole needs more than
// kMaxWholeImageBytes.
void CheckWholeImageBytes(const std::string& path, uint64_t bytes);

// Throws ImageTooLarge ("the <what> is far larger than its data can fill") when decoding would
// allocate more than kBufferBytesAllocatedAnyway of `bufferBytes` while `dataBytes`, the bytes
// that code the image, could fill less than one byte in kBufferBytesPerDataByte of them.
void CheckBuffersAgainstData(const std::string& path, uint64_t bufferBytes, uint64_t dataBytes,
                             const std::string& what);

// The most bytes of buffers that CheckBuffersAgainstData accepts for an image coded in
// `dataBytes`: a bound for decoders that take one rather than a size to check.
uint64_t BufferBytesDataCanFill(uint64_t dataBytes);

// Whether `profile` looks like a whole ICC profile (stated size, signature) for `components`
// colour components: 1 grey, 3 RGB, 4 CMYK.
bool IccProfileFits(const std::vector<uint8_t>& profile, int components);

// Throws the PtlException of the image at `path` with `code` and `reason`.
[[noreturn]] void ThrowImageError(int code, const std::string& path, const std::string& reason);

} // namespace nimbra::imaging
