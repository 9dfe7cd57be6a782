// WebP: the header from the RIFF chunks, the pixels from libwebp (WebpPixelReader.cpp). Lossy
// and lossless WebP are both decoded: PDF has no filter for either.

#include "Formats.h"
#include "JpegExif.h"
#include "Probe.h"
#include "PtlException.h"
#include "WebpHeader.h"

#include <cstring>

namespace nimbra::imaging {

namespace {

// The RIFF tag, its 32-bit size and the form name take 4 bytes each, so the first chunk header
// starts at offset 12.
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
// A profile or EXIF block larger than this is damage, not data.
constexpr uint64_t kMaxMetadataBytes = uint64_t{16} << 20;

// VP8X flags.
constexpr uint8_t kIccFlag = 0x20;
// Only the VP8X path uses this bit; a bare VP8L image carries an alpha bit of its own.
constexpr uint8_t kAlphaFlag = 0x10;
constexpr uint8_t kAnimationFlag = 0x02;

// Little-endian whatever the host's byte order: the bytes 80 02 give 0x0280, which is 640. The
// caller must have that many bytes at p; the wider readers build on this one.
uint32_t Le16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t Le24(const uint8_t* p) {
    return Le16(p) | uint32_t{p[2]} << 16;
}
uint32_t Le32(const uint8_t* p) {
    return Le24(p) | uint32_t{p[3]} << 24;
}

// Serves one read() per object, since the result is moved out at the end. The first chunk decides
// the path: VP8X gives canvas and flags, and the later chunks then add metadata, frame count and
// coding; a bare VP8 or VP8L chunk gives everything by itself. The file is kept by reference and
// must outlive the walker.
class WebpChunkWalker {
public:
    explicit WebpChunkWalker(const ImageFile& file) : file_(file) {}

    WebpHeader read() {
        uint8_t riff[kRiffHeaderBytes];
        if (file_.readAt(0, riff, sizeof riff) != sizeof riff ||
            !formats::IsWebp(std::span<const uint8_t>(riff, sizeof riff))) {
            corrupt("not a WebP file");
        }
        // A RIFF size beyond the file is a file cut short: read what is there.
        end_ = std::min<uint64_t>(uint64_t{Le32(riff + 4)} + 8, file_.size());
        uint64_t at = kRiffHeaderBytes;
        bool first = true;
        bool sawImage = false;
        // A tail shorter than a chunk header ends the walk quietly. An end_ of less than 20 leaves
        // no room for even one chunk, and the check on first after the loop rejects the file.
        while (at + kChunkHeaderBytes <= end_) {
            uint8_t header[kChunkHeaderBytes];
            file_.readExactly(at, header, sizeof header);
            const uint64_t size = Le32(header + 4);
            const uint64_t payload = at + kChunkHeaderBytes;
            // The loop condition keeps payload at or below end_, so this subtraction cannot wrap
            // around.
            if (size > end_ - payload) {
                corrupt("a chunk reaches past the end of the file");
            }
            const std::string fourcc(reinterpret_cast<const char*>(header), 4);
            // Without VP8X the walk stops at this one chunk, so the profile and EXIF stay empty
            // and the frame count keeps its default of 1.
            if (first && fourcc != "VP8X") {
                readSimpleImage(fourcc, payload, size);
                // A member is not moved implicitly on return; without std::move the metadata
                // vectors would be copied.
                return std::move(result_);
            }
            if (first) {
                readExtendedHeader(payload, size);
            } else if (fourcc == "ICCP" && (flags_ & kIccFlag) != 0) {
                result_.iccProfile = readPayload(payload, size);
            } else if (fourcc == "EXIF") {
                result_.exif = readPayload(payload, size);
            } else if (fourcc == "ANMF") {
                ++frames_;
                // An ANMF payload opens with 16 bytes of frame placement and timing, then holds
                // chunks of its own. Only the first frame is looked into, and the size test
                // ensures that the nested name lies inside this chunk.
                if (frames_ == 1 && size > 16 + kChunkHeaderBytes) {
                    uint8_t frameImage[4];
                    file_.readExactly(payload + 16, frameImage, sizeof frameImage);
                    noteImageChunk(frameImage, sawImage);
                }
            } else if (fourcc == "VP8 " || fourcc == "VP8L" || fourcc == "ALPH") {
                noteImageChunk(header, sawImage);
            }
            first = false;
            // Chunks are padded to even length, but the stored size leaves the pad byte out: a
            // payload at 20 with size 5 puts the next header at 26, not 25.
            at = payload + size + (size & 1);
        }
        if (first) {
            corrupt("the file holds no image");
        }
        // A still image keeps the default of 1, since frames_ counts ANMF chunks only.
        if (result_.animated) {
            result_.frames = frames_;
        }
        return std::move(result_);
    }

private:
    [[noreturn]] void corrupt(const std::string& reason) const {
        ThrowImageError(PtlException::CorruptImage, file_.path(), reason);
    }

    std::vector<uint8_t> readPayload(uint64_t offset, uint64_t size) const {
        // Tested before the vector is allocated, so a damaged size cannot claim a huge block.
        // Exactly 16 MiB still passes.
        if (size > kMaxMetadataBytes) {
            corrupt("a metadata chunk is larger than any real one");
        }
        std::vector<uint8_t> bytes(size);
        file_.readExactly(offset, bytes.data(), bytes.size());
        return bytes;
    }

    // The first VP8 or VP8L chunk settles the coding and later ones are ignored. ALPH leaves
    // sawImage unset because it only accompanies the lossy image that follows it.
    void noteImageChunk(const uint8_t* fourcc, bool& sawImage) {
        if (sawImage) {
            return;
        }
        if (std::memcmp(fourcc, "VP8L", 4) == 0) {
            result_.lossless = true;
            sawImage = true;
        } else if (std::memcmp(fourcc, "VP8 ", 4) == 0) {
            sawImage = true;
        }
    }

    // A file of one VP8 or VP8L chunk: the size from the bitstream's own header.
    void readSimpleImage(const std::string& fourcc, uint64_t payload, uint64_t size) {
        uint8_t bits[10] = {};
        if (fourcc == "VP8 ") {
            if (size < sizeof bits) {
                corrupt("the VP8 frame header is cut off");
            }
            file_.readExactly(payload, bits, sizeof bits);
            if (bits[3] != 0x9d || bits[4] != 0x01 || bits[5] != 0x2a) {
                corrupt("the VP8 frame has no start code");
            }
            // The low 14 bits are the size and the top two an upscaling hint, which is masked off:
            // 80 42 reads as 0x4280 and gives 640.
            result_.width = Le16(bits + 6) & 0x3fff;
            result_.height = Le16(bits + 8) & 0x3fff;
        } else if (fourcc == "VP8L") {
            if (size < 5) {
                corrupt("the VP8L header is cut off");
            }
            file_.readExactly(payload, bits, 5);
            if (bits[0] != 0x2f) {
                corrupt("the VP8L image has no signature");
            }
            // Packed from the low end: 14 bits of width minus one, 14 bits of height minus one,
            // then the alpha bit. The bytes 7F C2 77 00 give 0x0077C27F, so 639 + 1 = 640 wide and
            // 479 + 1 = 480 high, without alpha.
            const uint32_t packed = Le32(bits + 1);
            result_.width = (packed & 0x3fff) + 1;
            result_.height = ((packed >> 14) & 0x3fff) + 1;
            result_.hasAlpha = ((packed >> 28) & 1) != 0;
            result_.lossless = true;
        } else {
            corrupt("the first chunk is no image");
        }
    }

    void readExtendedHeader(uint64_t payload, uint64_t size) {
        uint8_t bits[10];
        if (size < sizeof bits) {
            corrupt("the VP8X chunk is cut off");
        }
        file_.readExactly(payload, bits, sizeof bits);
        flags_ = bits[0];
        // Canvas sides are stored minus one in 24 bits, after the flag byte and three reserved
        // bytes, so neither side can be zero.
        result_.width = Le24(bits + 4) + 1;
        result_.height = Le24(bits + 7) + 1;
        result_.hasAlpha = (flags_ & kAlphaFlag) != 0;
        result_.animated = (flags_ & kAnimationFlag) != 0;
    }

    const ImageFile& file_;
    // Offset just past the last byte the walk may use, the smaller of the RIFF end and the file
    // size.
    uint64_t end_ = 0;
    uint8_t flags_ = 0;
    uint32_t frames_ = 0;
    WebpHeader result_;
};

} // namespace

WebpHeader ReadWebpHeader(const ImageFile& file) {
    return WebpChunkWalker(file).read();
}

namespace formats {

// The length test comes first and keeps both comparisons inside the span. Bytes 4 to 7 hold the
// RIFF size and are not compared.
bool IsWebp(std::span<const uint8_t> head) {
    return head.size() >= kRiffHeaderBytes && std::memcmp(head.data(), "RIFF", 4) == 0 &&
           std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

// Works from the header alone and decodes no pixels. The page argument is ignored, though an
// animation reports its frame count as pages. Without EXIF data, orientation and resolution keep
// the defaults of ImageInfo.
ImageInfo ProbeWebp(ImageFile& file, uint32_t) {
    const WebpHeader header = ReadWebpHeader(file);
    ImageInfo info;
    info.type = GraphicType::Webp;
    info.columns = header.width;
    info.rows = header.height;
    info.bitsPerComponent = 8;
    info.bitsPerPixel = header.hasAlpha ? 32 : 24;
    info.compression = header.lossless ? Compression::Vp8l : Compression::Vp8;
    info.colorSpace = header.hasAlpha ? ColorSpace::RgbAlpha : ColorSpace::Rgb;
    info.hasAlpha = header.hasAlpha;
    info.hasIccProfile = IccProfileFits(header.iccProfile, 3);
    info.pageCount = header.frames;
    if (!header.exif.empty()) {
        const jpeg::ExifFacts exif = ReadWebpExif(header.exif);
        info.orientation = exif.orientation;
        info.xDpi = SaneDpi(exif.xDpi);
        info.yDpi = SaneDpi(exif.yDpi);
    }
    return info;
}

std::optional<EncodedImage> PassThroughWebp(ImageFile&, const ImageInfo&, uint32_t) {
    return std::nullopt;
}

jpeg::ExifFacts ReadWebpExif(const std::vector<uint8_t>& exif) {
    // Some writers keep the "Exif\0\0" prefix of a JPEG's APP1 marker in the chunk.
    static constexpr uint8_t kApp1Prefix[] = {'E', 'x', 'i', 'f', 0, 0};
    // Data shorter than the six-byte prefix skips the comparison and is taken as plain TIFF data.
    // When the prefix is there it is passed along too, not stripped.
    if (exif.size() >= sizeof kApp1Prefix &&
        std::memcmp(exif.data(), kApp1Prefix, sizeof kApp1Prefix) == 0) {
        return jpeg::ReadExifFacts(exif.data(), exif.size());
    }
    return jpeg::ReadExifFactsFromTiffData(exif.data(), exif.size());
}

} // namespace formats

} // namespace nimbra::imaging
