/*
 * Turns the headers of a BMP file into a BmpHeader, which also tells where the pixel data and the
 * colour profile lie. HeaderParser works in steps that share its fields, so their order matters:
 * the encoding decides whether masks or a palette are read, and masks stored after the header move
 * the start of the palette. Contradictions end the parse through fail and unhandled variants
 * through unsupported, both of which throw. A short palette or a profile reaching past the end of
 * the file is tolerated. Pixel data is measured here but not decoded.
 */
#include "BmpHeader.h"

#include "Probe.h"
#include "PtlException.h"

#include <bit>

namespace nimbra::imaging {

namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12; // OS/2 1.x BITMAPCOREHEADER
constexpr uint32_t kInfoHeaderBytes = 40; // BITMAPINFOHEADER
constexpr uint32_t kV2HeaderBytes = 52;   // with RGB masks
constexpr uint32_t kV3HeaderBytes = 56;   // with RGBA masks
constexpr uint32_t kV4HeaderBytes = 108;  // BITMAPV4HEADER
constexpr uint32_t kV5HeaderBytes = 124;  // BITMAPV5HEADER
// Even lengths in this range are accepted as cut-down OS/2 2.x headers; field32 supplies 0 for
// what they leave out.
constexpr uint32_t kMinOs2v2HeaderBytes = 16;
constexpr uint32_t kMaxOs2v2HeaderBytes = 64;

// Compression values of the info header.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitFields = 6;

constexpr uint32_t kProfileEmbedded = 0x4D424544; // 'MBED'

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

int32_t LeSigned32(const uint8_t* p) {
    return static_cast<int32_t>(Le32(p));
}

// Holds the state of one parse. It keeps a reference to the file, which must outlive it.
class HeaderParser {
public:
    explicit HeaderParser(const ImageFile& file) : file_(file) {}

    BmpHeader parse() {
        readFileHeader();
        readInfoHeader();
        chooseEncoding();
        readMasks();
        readPalette();
        locatePixelData();
        locateProfile();
        return header_;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const {
        ThrowImageError(PtlException::CorruptImage, file_.path(), reason);
    }
    [[noreturn]] void unsupported(const std::string& reason) const {
        ThrowImageError(PtlException::UnsupportedImage, file_.path(), reason);
    }

    // The info header field of `size` bytes at `offset`, 0 where a short header lacks it.
    uint32_t field32(uint32_t offset) const {
        // info_ holds exactly headerSize_ bytes, so this test also keeps the read inside it. In a
        // 16-byte header, offset 16 would need 20 bytes and gives 0, which then reads as no
        // compression.
        return offset + 4 <= headerSize_ ? Le32(&info_[offset]) : 0;
    }

    void readFileHeader() {
        // The 4 extra bytes are the info header's own size field, which decides how the rest is
        // read.
        uint8_t bytes[kFileHeaderBytes + 4];
        file_.readExactly(0, bytes, sizeof bytes);
        if (bytes[0] != 'B' || bytes[1] != 'M') {
            fail("not a BMP file");
        }
        header_.dataOffset = Le32(&bytes[10]);
        headerSize_ = Le32(&bytes[14]);
    }

    void readInfoHeader() {
        const bool known = headerSize_ == kCoreHeaderBytes || headerSize_ == kInfoHeaderBytes ||
                           headerSize_ == kV2HeaderBytes || headerSize_ == kV3HeaderBytes ||
                           headerSize_ == kV4HeaderBytes || headerSize_ == kV5HeaderBytes ||
                           (headerSize_ >= kMinOs2v2HeaderBytes &&
                            headerSize_ <= kMaxOs2v2HeaderBytes && headerSize_ % 2 == 0);
        if (!known) {
            unsupported("unknown BMP header of " + std::to_string(headerSize_) + " bytes");
        }
        // The size comes from the file, but the check above has limited it to 124 bytes. The read
        // starts at the size field again, so offsets into info_ count from the start of the info
        // header.
        info_.assign(headerSize_, 0);
        file_.readExactly(kFileHeaderBytes, info_.data(), headerSize_);
        // 40, 52 and 56 also fall in the even OS/2 range, so they have to be excluded one by one;
        // a length such as 64 or 48 remains.
        os2v2_ = headerSize_ != kCoreHeaderBytes && headerSize_ != kInfoHeaderBytes &&
                 headerSize_ != kV2HeaderBytes && headerSize_ != kV3HeaderBytes &&
                 headerSize_ != kV4HeaderBytes && headerSize_ != kV5HeaderBytes;

        // 64 bits leave room to negate the lowest 32-bit height, -2147483648.
        int64_t width = 0;
        int64_t height = 0;
        // This header has 16-bit unsigned sizes, so its rows are always bottom-up. It has no
        // compression or colour count either: both stay 0, meaning uncompressed with a full
        // palette.
        if (headerSize_ == kCoreHeaderBytes) {
            width = Le16(&info_[4]);
            height = Le16(&info_[6]);
            header_.bitsPerPixel = Le16(&info_[10]);
        } else {
            width = LeSigned32(&info_[4]);
            height = LeSigned32(&info_[8]);
            header_.bitsPerPixel = Le16(&info_[14]);
            compression_ = field32(16);
            colourCount_ = field32(32);
            header_.xPixelsPerMetre = static_cast<int32_t>(field32(24));
            header_.yPixelsPerMetre = static_cast<int32_t>(field32(28));
        }
        if (width <= 0) {
            fail("the image width is " + std::to_string(width));
        }
        // The sign carries only the row order: -480 means 480 rows stored from the top down.
        header_.topDown = height < 0;
        height = height < 0 ? -height : height;
        CheckImageSize(file_.path(), static_cast<uint64_t>(width), static_cast<uint64_t>(height));
        header_.width = static_cast<uint32_t>(width);
        header_.height = static_cast<uint32_t>(height);
    }

    void chooseEncoding() {
        const int bpp = header_.bitsPerPixel;
        const bool paletteDepth = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8;
        // OS/2 gives the values from 3 on other meanings than the switch below does, so this test
        // must come first.
        if (os2v2_ && compression_ >= 3) {
            unsupported("OS/2 Huffman or RLE24 compression is not supported");
        }
        switch (compression_) {
        case kBiRgb:
            if (paletteDepth) {
                header_.encoding = BmpEncoding::Palette;
            } else if (bpp == 24) {
                header_.encoding = BmpEncoding::Bgr24;
            } else if (bpp == 16 || bpp == 32) {
                // Plain 16-bit and 32-bit pixels are treated as bit fields too; readMasks supplies
                // fixed masks for them.
                header_.encoding = BmpEncoding::BitFields;
            } else {
                fail(std::to_string(bpp) + " bits per pixel");
            }
            break;
        case kBiRle8:
        case kBiRle4: {
            const bool rle8 = compression_ == kBiRle8;
            if (bpp != (rle8 ? 8 : 4)) {
                fail("run-length coding with " + std::to_string(bpp) + " bits per pixel");
            }
            header_.encoding = rle8 ? BmpEncoding::Rle8 : BmpEncoding::Rle4;
            break;
        }
        case kBiBitFields:
        case kBiAlphaBitFields:
            if (bpp != 16 && bpp != 32) {
                fail("bit fields with " + std::to_string(bpp) + " bits per pixel");
            }
            header_.encoding = BmpEncoding::BitFields;
            break;
        case kBiJpeg:
        case kBiPng:
            unsupported("BMP files holding JPEG or PNG data are not supported");
        default:
            unsupported("unknown BMP compression " + std::to_string(compression_));
        }
    }

    BmpChannel channelOf(uint32_t mask) const {
        BmpChannel channel;
        // A zero mask means the channel is absent, as alpha often is. It must return here, since
        // the contiguity test below would shift by 32 for zero bits.
        if (mask == 0) {
            return channel;
        }
        // The depth is tested first because shifting a 32-bit value by 32 is undefined, and no
        // mask can lie outside a 32-bit pixel.
        if (header_.bitsPerPixel < 32 && (mask >> header_.bitsPerPixel) != 0) {
            fail("a colour mask lies outside the pixel");
        }
        channel.shift = std::countr_zero(mask);
        channel.bits = std::popcount(mask);
        // Shifted down, a contiguous mask equals a run of ones of the same length: 0x03E0 has
        // shift 5 and 5 bits, and both sides give 0x1F. A mask of 0x0500 gives 5 against 3 and
        // fails.
        if ((mask >> channel.shift) != (uint32_t{0xffffffff} >> (32 - channel.bits))) {
            fail("a colour mask is not contiguous");
        }
        channel.mask = mask;
        return channel;
    }

    void readMasks() {
        paletteStart_ = kFileHeaderBytes + headerSize_;
        if (header_.encoding != BmpEncoding::BitFields) {
            return;
        }
        std::array<uint32_t, 4> masks{};
        if (compression_ == kBiRgb) {
            // These are 5 bits per colour in 16-bit pixels and 8 bits per colour in 32-bit ones,
            // with no alpha mask.
            masks = header_.bitsPerPixel == 16 ? std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                               : std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        } else if (headerSize_ >= kV2HeaderBytes) {
            // A 52-byte header ends before the fourth mask, at offset 52, so field32 returns 0 and
            // there is no alpha.
            for (uint32_t i = 0; i < 4; ++i) {
                masks[i] = field32(40 + 4 * i);
            }
        } else {
            // The masks follow a plain info header: three, or four with alpha.
            const uint32_t count = compression_ == kBiAlphaBitFields ? 4 : 3;
            uint8_t bytes[16] = {};
            file_.readExactly(paletteStart_, bytes, 4 * count);
            for (uint32_t i = 0; i < count; ++i) {
                masks[i] = Le32(&bytes[4 * i]);
            }
            // The masks push the palette start back, from 54 to 66 for three of them, so
            // locatePixelData also rejects a data offset that points into them.
            paletteStart_ += 4 * count;
        }
        for (size_t i = 0; i < masks.size(); ++i) {
            header_.channels[i] = channelOf(masks[i]);
        }
    }

    void readPalette() {
        const BmpEncoding encoding = header_.encoding;
        if (encoding != BmpEncoding::Palette && encoding != BmpEncoding::Rle4 &&
            encoding != BmpEncoding::Rle8) {
            return;
        }
        const uint32_t capacity = 1u << header_.bitsPerPixel;
        const uint32_t entryBytes = headerSize_ == kCoreHeaderBytes ? 3 : 4;
        const uint64_t stated =
            colourCount_ == 0 || colourCount_ > capacity ? capacity : colourCount_;
        // The palette ends where the pixel data begins; a count that reaches beyond is cut.
        uint64_t held = 0;
        // The test keeps the unsigned subtraction from wrapping, since locatePixelData rejects
        // such an offset only later. With 4-byte entries, a start of 54 and data at 118, 64 / 4
        // gives 16 entries held.
        if (header_.dataOffset > paletteStart_) {
            held = std::min<uint64_t>(stated, (header_.dataOffset - paletteStart_) / entryBytes);
        }
        std::vector<uint8_t> entries(held * entryBytes);
        file_.readExactly(paletteStart_, entries.data(), entries.size());
        header_.fileColours = static_cast<uint32_t>(held);
        // Entries that the header promises but the file lacks (all of them when the palette is
        // missing) are those of a grey ramp, as other readers show such files; entries beyond
        // the stated count stay black, as Windows shows them.
        header_.palette.assign(size_t{capacity} * 3, 0);
        for (uint64_t i = 0; i < stated; ++i) {
            uint8_t* rgb = &header_.palette[i * 3];
            if (i < held) {
                const uint8_t* bgr = &entries[i * entryBytes];
                rgb[0] = bgr[2];
                rgb[1] = bgr[1];
                rgb[2] = bgr[0];
            } else {
                // Rounded to nearest over the full capacity: with 16 colours, entry 1 is (255 + 7)
                // / 15 = 17 and entry 15 is 255. The capacity is at least 2, so the divisor is
                // never 0.
                const auto grey =
                    static_cast<uint8_t>((i * 255 + (capacity - 1) / 2) / (capacity - 1));
                rgb[0] = rgb[1] = rgb[2] = grey;
            }
        }
    }

    void locatePixelData() {
        if (header_.dataOffset < paletteStart_) {
            fail("the pixel data offset points into the headers");
        }
        if (header_.dataOffset >= file_.size()) {
            fail("the file holds no pixel data");
        }
        header_.dataSize = file_.size() - header_.dataOffset;
        const bool runLength =
            header_.encoding == BmpEncoding::Rle4 || header_.encoding == BmpEncoding::Rle8;
        if (runLength) {
            const uint32_t stated = field32(20);
            // The stated size can only shorten the data, never carry it past the end of the file.
            if (stated != 0 && stated < header_.dataSize) {
                header_.dataSize = stated;
            }
            // The length of run-length data does not follow from the image size, so the check
            // below cannot apply.
            return;
        }
        // The last row counts without its padding, so a file that ends right after its last pixel
        // is accepted.
        const uint64_t needed =
            header_.rowStride() * (header_.height - 1) + header_.rowPixelBytes();
        if (needed > header_.dataSize) {
            fail("the pixel data is cut short");
        }
    }

    void locateProfile() {
        if (headerSize_ < kV5HeaderBytes || field32(56) != kProfileEmbedded) {
            return;
        }
        // The profile offset counts from the start of the info header.
        const uint64_t offset = kFileHeaderBytes + uint64_t{field32(112)};
        const uint64_t size = field32(116);
        // Both values are 64-bit sums of 32-bit fields, so the addition cannot wrap. A profile
        // that does not fit is ignored and the image still opens.
        if (size > 0 && offset + size <= file_.size()) {
            header_.iccOffset = offset;
            header_.iccSize = size;
        }
    }

    const ImageFile& file_;
    BmpHeader header_;
    uint32_t headerSize_ = 0;
    std::vector<uint8_t> info_;
    bool os2v2_ = false;
    uint32_t compression_ = kBiRgb;
    uint32_t colourCount_ = 0;
    // File offset just past the headers and any masks that follow them; set by readMasks for every
    // encoding.
    uint64_t paletteStart_ = 0;
};

} // namespace

BmpHeader ReadBmpHeader(const ImageFile& file) {
    return HeaderParser(file).parse();
}

} // namespace nimbra::imaging
