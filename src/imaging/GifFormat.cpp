/*
 * Recognises a GIF and describes it from its block structure, without decompressing pixels.
 * ProbeGif walks the blocks in file order through BlockReader, whose reads consume bytes, so
 * fields must be read in the order they are stored. The screen fields and the first frame settle
 * size, depth and transparency, while later frames are just counted. The default colour tables
 * built here also serve the pixel reader, and the pass-through hook returns nothing, so the pixels
 * have to be decoded.
 */
#include "Formats.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstring>

namespace nimbra::imaging::formats {

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2c;
constexpr uint8_t kTrailer = 0x3b;
constexpr uint8_t kGraphicControlLabel = 0xf9;

// Reads a GIF's blocks front to back through a buffer, so that walking thousands of small
// sub-blocks costs few system calls.
class BlockReader {
public:
    explicit BlockReader(ImageFile& file) : file_(file) {}

    bool atEnd() { return !fill(1); }

    uint8_t byte() {
        if (!fill(1)) {
            ThrowImageError(PtlException::CorruptImage, file_.path(),
                            "damaged GIF: the file ends early");
        }
        return buffer_[position_++];
    }

    // The low byte is read in its own statement because the order of two reads within one
    // expression is not fixed: bytes 0x40 0x01 give 320.
    uint16_t little16() {
        const uint8_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }

    void skip(size_t count) {
        while (count > 0) {
            if (!fill(1)) {
                ThrowImageError(PtlException::CorruptImage, file_.path(),
                                "damaged GIF: the file ends early");
            }
            const size_t step = std::min(count, buffered_ - position_);
            position_ += step;
            count -= step;
        }
    }

    // Skips data sub-blocks up to and including the terminating empty one.
    void skipSubBlocks() {
        for (uint8_t size = byte(); size != 0; size = byte()) {
            skip(size);
        }
    }

private:
    // Makes `needed` bytes available, or returns false at the end of the file. A refill starts at
    // the first unread byte, so a remainder in the buffer is read again and not lost. `needed`
    // must not exceed the buffer's size.
    bool fill(size_t needed) {
        if (buffered_ - position_ >= needed) {
            return true;
        }
        fileOffset_ += position_;
        buffered_ = file_.readAt(fileOffset_, buffer_, sizeof buffer_);
        position_ = 0;
        return buffered_ >= needed;
    }

    ImageFile& file_;
    uint8_t buffer_[64 * 1024];
    size_t buffered_ = 0;
    size_t position_ = 0;
    uint64_t fileOffset_ = 0;
};

struct FirstFrame {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    int tableBits = 0; // bits of the colour table the frame uses
    bool transparent = false;
};

} // namespace

bool IsGif(std::span<const uint8_t> head) {
    return head.size() >= 6 && (std::memcmp(head.data(), "GIF87a", 6) == 0 ||
                                std::memcmp(head.data(), "GIF89a", 6) == 0);
}

ImageInfo ProbeGif(ImageFile& file, uint32_t) {
    BlockReader reader(file);
    reader.skip(6);
    const uint16_t screenWidth = reader.little16();
    const uint16_t screenHeight = reader.little16();
    const uint8_t flags = reader.byte();
    reader.skip(2);
    const bool globalTable = (flags & 0x80) != 0;
    // The low three bits hold the table's bits less one: 7 means 8 bits, 256 entries and 768 bytes
    // to skip.
    const int globalBits = (flags & 0x07) + 1;
    if (globalTable) {
        reader.skip(size_t{3} << globalBits);
    }

    FirstFrame first;
    uint32_t frames = 0;
    bool firstFrameCut = false;
    // A graphic control block precedes the frame it applies to, so its flag waits here until that
    // frame's descriptor arrives.
    bool pendingTransparency = false;
    // Frames are counted to the trailer; a file cut after its first frame still describes it.
    try {
        while (!reader.atEnd()) {
            const uint8_t introducer = reader.byte();
            if (introducer == kTrailer) {
                break;
            }
            if (introducer == kExtensionIntroducer) {
                const uint8_t label = reader.byte();
                if (label == kGraphicControlLabel && frames == 0) {
                    const uint8_t size = reader.byte();
                    if (size >= 4) {
                        pendingTransparency = (reader.byte() & 0x01) != 0;
                        // The flag byte is already consumed: of a 4-byte block 3 remain, and
                        // skipSubBlocks then starts on a size byte.
                        reader.skip(size - 1u);
                    } else {
                        reader.skip(size);
                    }
                }
                reader.skipSubBlocks();
            } else if (introducer == kImageSeparator) {
                FirstFrame frame;
                frame.left = reader.little16();
                frame.top = reader.little16();
                frame.width = reader.little16();
                frame.height = reader.little16();
                const uint8_t frameFlags = reader.byte();
                const bool localTable = (frameFlags & 0x80) != 0;
                if (localTable) {
                    reader.skip(size_t{3} << ((frameFlags & 0x07) + 1));
                }
                const int codeSize = reader.byte(); // the LZW code size
                frame.tableBits = localTable    ? (frameFlags & 0x07) + 1
                                  : globalTable ? globalBits
                                                : DefaultGifTableBits(codeSize);
                if (frames == 0) {
                    frame.transparent = pendingTransparency;
                    first = frame;
                }
                // Counted before the data is skipped, so that a cut within the first frame's data
                // still leaves a frame to report.
                ++frames;
                // A frame whose data is cut short shows the rows decoded, the rest transparent.
                firstFrameCut = frames == 1;
                reader.skipSubBlocks();
                // Not reached when skipSubBlocks throws, which leaves the flag set for the alpha
                // decision below.
                firstFrameCut = false;
            } else {
                ThrowImageError(PtlException::CorruptImage, file.path(),
                                "damaged GIF: unknown block");
            }
        }
    } catch (const PtlException&) {
        // Damage after the first frame is counted, an unknown block included, ends the walk but
        // keeps what was found.
        if (frames == 0) {
            throw;
        }
    }
    if (frames == 0) {
        ThrowImageError(PtlException::CorruptImage, file.path(), "damaged GIF: no image");
    }

    ImageInfo info;
    info.type = GraphicType::Gif;
    // A few writers leave the screen size 0; the first frame then tells the size.
    info.columns = screenWidth != 0 ? screenWidth : uint32_t{first.left} + first.width;
    // Each side falls back on its own, in 32 bits because offset plus size can pass 65535.
    info.rows = screenHeight != 0 ? screenHeight : uint32_t{first.top} + first.height;
    info.bitsPerComponent = first.tableBits;
    info.bitsPerPixel = first.tableBits;
    info.compression = Compression::Lzw;
    info.colorSpace = ColorSpace::Indexed;
    const bool coversScreen = first.left == 0 && first.top == 0 && first.width >= info.columns &&
                              first.height >= info.rows;
    // The same three conditions give GifPixelReader's layout its alpha channel, so the two must
    // change together.
    info.hasAlpha = first.transparent || !coversScreen || firstFrameCut;
    info.pageCount = frames;
    return info;
}

int DefaultGifTableBits(int codeSize) {
    return codeSize <= 2 ? 1 : std::min(codeSize, 8);
}

std::vector<uint8_t> DefaultGifTable(int codeSize) {
    const int entries = 1 << DefaultGifTableBits(codeSize);
    std::vector<uint8_t> table;
    for (int i = 0; i < entries; ++i) {
        // Adding half the divisor rounds to nearest: with 8 entries, entry 1 is (255 + 3) / 7 = 36
        // and entry 7 is 255. There are at least 2 entries, so the divisor is not 0.
        const auto grey = static_cast<uint8_t>((i * 255 + (entries - 1) / 2) / (entries - 1));
        table.insert(table.end(), {grey, grey, grey});
    }
    return table;
}

std::optional<EncodedImage> PassThroughGif(ImageFile&, const ImageInfo&, uint32_t) {
    return std::nullopt;
}

} // namespace nimbra::imaging::formats
