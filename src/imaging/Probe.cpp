/*
 * Identifies an image by its first bytes, has that format's probe read its description, and
 * supplies the checks that header readers and decoders share. A table ties each format to its
 * functions; recognition returns a reference to an entry, and probing takes that entry along with
 * the same open file. Failures found here leave through one throwing helper, so callers get a
 * PtlException carrying code, path and reason. The size and buffer checks return nothing and
 * signal refusal only by throwing, so they belong before the allocation they guard.
 */
#include "Probe.h"

#include "Formats.h"
#include "Limits.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace nimbra::imaging {

namespace {

using namespace formats;

// Every format the layer reads. The signatures do not overlap, so the order does not matter.
const std::array<ImageFormat, 10> kImageFormats = {{
    {GraphicType::Png, "PNG", IsPng, ProbePng, PassThroughPng, OpenPngPixels},
    {GraphicType::Jpeg, "JPEG", IsJpeg, ProbeJpeg, PassThroughJpeg, OpenJpegPixels},
    {GraphicType::Gif, "GIF", IsGif, ProbeGif, PassThroughGif, OpenGifPixels},
    {GraphicType::Tiff, "TIFF", IsTiff, ProbeTiff, PassThroughTiff, OpenTiffPixels},
    {GraphicType::Bmp, "BMP", IsBmp, ProbeBmp, PassThroughBmp, OpenBmpPixels},
    {GraphicType::Jpeg2000, "JPEG 2000", IsJpeg2000, ProbeJpeg2000, PassThroughJpeg2000,
     OpenJpeg2000Pixels},
    {GraphicType::Jbig2, "JBIG2", IsJbig2, ProbeJbig2, PassThroughJbig2, OpenJbig2Pixels},
    {GraphicType::Webp, "WebP", IsWebp, ProbeWebp, PassThroughWebp, OpenWebpPixels},
    {GraphicType::Heic, "HEIC", IsHeic, ProbeHeif, PassThroughHeif, OpenHeifPixels},
    {GraphicType::Avif, "AVIF", IsAvif, ProbeHeif, PassThroughHeif, OpenHeifPixels},
}};

// Far beyond any scanner or printer; larger values come from broken headers.
constexpr double kMaxSaneDpi = 100000.0;

} // namespace

void ThrowImageError(int code, const std::string& path, const std::string& reason) {
    throw PtlException(code, path, reason);
}

const ImageFormat& RecogniseImageFormat(ImageFile& file) {
    const std::vector<uint8_t> head = file.head(kSignatureBytes);
    if (head.empty()) {
        ThrowImageError(PtlException::UnsupportedImage, file.path(), "the file is empty");
    }
    for (const ImageFormat& format : kImageFormats) {
        if (format.recognise(head)) {
            return format;
        }
    }
    // Needs no return after it, because ThrowImageError is declared noreturn.
    ThrowImageError(PtlException::UnsupportedImage, file.path(),
                    "not an image of a supported format");
}

ImageInfo ProbeRecognisedImage(ImageFile& file, const ImageFormat& format, uint32_t page) {
    ImageInfo info;
    try {
        info = format.probe(file, page);
    } catch (const std::bad_alloc&) {
        ThrowImageError(PtlException::OutOfMemory, file.path(), "out of memory");
    }
    // The table entry has the last word on the type: HEIC and AVIF share ProbeHeif, and this line
    // tells them apart.
    info.type = format.type;
    CheckImageSize(file.path(), info.columns, info.rows);
    return info;
}

ImageInfo ProbeImageFile(const std::string& path, uint32_t page) {
    ImageFile file(path);
    return ProbeRecognisedImage(file, RecogniseImageFormat(file), page);
}

float SaneDpi(double dpi) {
    // NaN compares false with both bounds, so only the isfinite test catches it. A stated 0 gives
    // 72, while exactly 100000 is kept.
    if (!std::isfinite(dpi) || dpi < 1.0 || dpi > kMaxSaneDpi) {
        return 72.0f;
    }
    return static_cast<float>(dpi);
}

bool IccProfileFits(const std::vector<uint8_t>& profile, int components) {
    constexpr size_t kHeaderBytes = 128;
    // Must come first: the reads below use fixed offsets up to byte 39.
    if (profile.size() < kHeaderBytes) {
        return false;
    }
    // The size is big-endian: bytes 00 00 02 0C state 524, and the profile must then hold exactly
    // 524 bytes.
    const uint32_t stated = (uint32_t{profile[0]} << 24) | (uint32_t{profile[1]} << 16) |
                            (uint32_t{profile[2]} << 8) | profile[3];
    // Signatures are four bytes, hence the space after RGB. Counts other than 1 and 4 are compared
    // as RGB.
    const char* colorSpace = components == 1 ? "GRAY" : components == 4 ? "CMYK" : "RGB ";
    return stated == profile.size() && std::memcmp(profile.data() + 36, "acsp", 4) == 0 &&
           std::memcmp(profile.data() + 16, colorSpace, 4) == 0;
}

void CheckImageSize(const std::string& path, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) {
        ThrowImageError(PtlException::CorruptImage, path, "the image has no pixels");
    }
    // 1048576 passes and 1048577 is refused.
    if (width > kMaxDimension || height > kMaxDimension) {
        ThrowImageError(PtlException::CorruptImage, path,
                        "the image size " + std::to_string(width) + " x " + std::to_string(height) +
                            " is beyond the supported maximum");
    }
}

void CheckWholeImageBytes(const std::string& path, uint64_t bytes) {
    if (bytes > kMaxWholeImageBytes) {
        ThrowImageError(PtlException::ImageTooLarge, path,
                        "the image needs " + std::to_string(bytes >> 20) +
                            " MB to decode, more than the limit of " +
                            std::to_string(kMaxWholeImageBytes >> 20) + " MB");
    }
}

void CheckBuffersAgainstData(const std::string& path, uint64_t bufferBytes, uint64_t dataBytes,
                             const std::string& what) {
    // Dividing avoids the overflow that multiplying dataBytes could cause. The quotient rounds
    // down: with 40000 data bytes, 40961023 buffer bytes pass and 40961024 are refused.
    if (bufferBytes > kBufferBytesAllocatedAnyway &&
        bufferBytes / kBufferBytesPerDataByte > dataBytes) {
        ThrowImageError(PtlException::ImageTooLarge, path,
                        "the " + what + " is far larger than its data can fill");
    }
}

uint64_t BufferBytesDataCanFill(uint64_t dataBytes) {
    // The check refuses from (dataBytes + 1) * kBufferBytesPerDataByte on; saturated where that
    // does not fit 64 bits.
    const uint64_t filled = dataBytes >= UINT64_MAX / kBufferBytesPerDataByte - 1
                                ? UINT64_MAX
                                : (dataBytes + 1) * kBufferBytesPerDataByte - 1;
    // Up to 32767 data bytes the 32 MiB allowance is the larger; 40000 give 40001 * 1024 - 1 =
    // 40961023. Change this together with CheckBuffersAgainstData, or the two limits drift apart.
    return std::max(kBufferBytesAllocatedAnyway, filled);
}

} // namespace nimbra::imaging
