/*
 * Gathers what a JPEG 2000 file states about its size, components, colour and resolution, without
 * decoding a sample. A bare codestream goes straight to the SIZ parser; a JP2 file is walked box
 * by box, and the walk calls the same parser when it meets the codestream box. All findings
 * collect in one Jpeg2000Header that the walk holds by reference. Broken signatures, box lengths
 * or SIZ values end in CorruptImage, while unknown boxes and short optional ones are passed over.
 */
#include "Jpeg2000Boxes.h"

#include "Probe.h"
#include "PtlException.h"

#include <cmath>
#include <cstring>

namespace nimbra::imaging::jpeg2000 {

namespace {

constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
constexpr double kInchesPerMetre = 0.0254;
// Bounds the recursion between walk and visit; a container box nested deeper is skipped, not
// reported as damage.
constexpr int kMaxBoxDepth = 4;

[[noreturn]] void ThrowCorrupt(const ImageFile& file, const std::string& reason) {
    ThrowImageError(PtlException::CorruptImage, file.path(), "damaged JPEG 2000: " + reason);
}

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
uint32_t Big32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Big16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The array of five is four characters and the closing zero; only the four are packed, so the
// result compares directly with a type field read by Big32.
uint32_t Type(const char (&name)[5]) {
    return Big32(reinterpret_cast<const uint8_t*>(name));
}

// The limit keeps a length claimed by the file from deciding the allocation. The result can be
// shorter than a caller hopes for, so callers check its size before indexing.
std::vector<uint8_t> ReadBytes(ImageFile& file, uint64_t offset, uint64_t length, uint64_t limit) {
    std::vector<uint8_t> data(static_cast<size_t>(std::min(length, limit)));
    file.readExactly(offset, data.data(), data.size());
    return data;
}

// The offset must point at SOC; available is the box's data length, or the file size for a bare
// codestream.
CodestreamSize ReadSiz(ImageFile& file, uint64_t offset, uint64_t available) {
    uint8_t head[4 + 2 + 2 + 32 + 2];
    if (available < sizeof head) {
        ThrowCorrupt(file, "codestream too short");
    }
    file.readExactly(offset, head, sizeof head);
    if (!IsCodestreamSignature(head, sizeof head)) {
        ThrowCorrupt(file, "the codestream does not start with SOC and SIZ");
    }
    const uint8_t* siz = head + 6; // after SOC, the SIZ marker and its length
    const uint32_t xsiz = Big32(siz + 2);
    const uint32_t ysiz = Big32(siz + 6);
    const uint32_t xosiz = Big32(siz + 10);
    const uint32_t yosiz = Big32(siz + 14);
    const uint32_t tileWidth = Big32(siz + 18);
    const uint32_t tileHeight = Big32(siz + 22);
    const uint32_t tileXOffset = Big32(siz + 26);
    const uint32_t tileYOffset = Big32(siz + 30);
    const uint16_t count = Big16(siz + 34);
    // With the offsets below the ends, the width and height subtractions further down cannot wrap,
    // and at least one component exists for callers that take the first.
    if (xosiz >= xsiz || yosiz >= ysiz || count == 0 || count > 16384) {
        ThrowCorrupt(file, "invalid image size in SIZ");
    }
    // The first tile starts at or before the image and reaches into it.
    if (tileWidth == 0 || tileHeight == 0 || tileXOffset > xosiz || tileYOffset > yosiz ||
        uint64_t{tileXOffset} + tileWidth <= xosiz || uint64_t{tileYOffset} + tileHeight <= yosiz) {
        ThrowCorrupt(file, "invalid tile grid in SIZ");
    }
    CodestreamSize size;
    size.width = xsiz - xosiz;
    size.height = ysiz - yosiz;
    // Rounds up, so a partly filled last tile counts: an end of 1000, offset 0 and extent 256 give
    // 1255 / 256 = 4. The grid check above keeps the offset below the end, and the 64-bit sum
    // cannot overflow.
    const auto tilesAcross = [](uint32_t end, uint32_t offset, uint32_t extent) {
        return (uint64_t{end} - offset + extent - 1) / extent;
    };
    size.tileCount =
        tilesAcross(xsiz, tileXOffset, tileWidth) * tilesAcross(ysiz, tileYOffset, tileHeight);
    std::vector<uint8_t> components(size_t{count} * 3);
    file.readExactly(offset + sizeof head, components.data(), components.size());
    for (size_t i = 0; i < count; ++i) {
        CodestreamSize::Component component;
        // The low seven bits hold the depth minus one and the top bit the sign: 0x07 is 8 bits
        // unsigned, 0x87 is 8 bits signed.
        component.precision = (components[3 * i] & 0x7f) + 1;
        component.isSigned = (components[3 * i] & 0x80) != 0;
        component.dx = components[3 * i + 1];
        component.dy = components[3 * i + 2];
        if (component.precision > 38 || component.dx == 0 || component.dy == 0) {
            ThrowCorrupt(file, "invalid component in SIZ");
        }
        size.components.push_back(component);
    }
    return size;
}

// A resolution box: vertical and horizontal grid points per metre as N / D * 10^E.
void ReadResolution(const std::vector<uint8_t>& box, Jpeg2000Header& header) {
    if (box.size() < 10) {
        return;
    }
    // A zero denominator gives 0, which the header takes as no resolution stated. For example,
    // 2835 / 1 with exponent 0 is 2835 points per metre, about 72 dpi.
    const auto value = [](const uint8_t* p, int8_t exponent) {
        const uint16_t n = Big16(p);
        const uint16_t d = Big16(p + 2);
        return d == 0 ? 0.0 : n / static_cast<double>(d) * std::pow(10.0, exponent);
    };
    // The vertical fraction comes first, then the horizontal one, then both exponents in the same
    // order. The exponents are signed bytes, so 0xfe means -2.
    header.yDpi = value(box.data(), static_cast<int8_t>(box[8])) * kInchesPerMetre;
    header.xDpi = value(box.data() + 4, static_cast<int8_t>(box[9])) * kInchesPerMetre;
}

struct BoxWalk {
    ImageFile& file;
    Jpeg2000Header& header;
    // Makes the display resolution win over the capture one in either order: a later resd
    // overwrites the values, and a later resc is ignored.
    bool sawDisplayResolution = false;

    void walk(uint64_t offset, uint64_t end, int depth) {
        while (offset + 8 <= end) {
            uint8_t head[16];
            file.readExactly(offset, head, 8);
            uint64_t length = Big32(head);
            const uint32_t type = Big32(head + 4);
            uint64_t headerBytes = 8;
            // A length of 1 means the real length follows as 64 bits, making the box header 16
            // bytes; 0 means the box runs to the end of the enclosing range.
            if (length == 1) {
                file.readExactly(offset + 8, head + 8, 8);
                length = (uint64_t{Big32(head + 8)} << 32) | Big32(head + 12);
                headerBytes = 16;
            } else if (length == 0) {
                length = end - offset;
            }
            // Comparing with the remaining space avoids adding a huge 64-bit length to the offset.
            // The lower bound also ensures that each step moves forward, so the loop ends.
            if (length < headerBytes || length > end - offset) {
                ThrowCorrupt(file, "a box runs past its end");
            }
            const uint64_t data = offset + headerBytes;
            const uint64_t dataLength = length - headerBytes;
            visit(type, data, dataLength, depth);
            if (type == Type("jp2c")) {
                return; // everything the probe needs stands before the codestream
            }
            offset += length;
        }
    }

    void visit(uint32_t type, uint64_t data, uint64_t length, int depth) {
        if ((type == Type("jp2h") || type == Type("res ")) && depth < kMaxBoxDepth) {
            walk(data, data + length, depth + 1);
        } else if (type == Type("colr")) {
            // Seven bytes suffice: method, precedence, approximation and a four-byte colour space
            // code. The first non-zero code is kept, and an ICC profile is only noted, not read.
            const std::vector<uint8_t> colr = ReadBytes(file, data, length, 7);
            if (colr.size() >= 7 && colr[0] == 1 && header.enumeratedColorSpace == 0) {
                header.enumeratedColorSpace = static_cast<int>(Big32(colr.data() + 3));
            } else if (!colr.empty() && colr[0] == 2) {
                header.hasIccProfile = true;
            }
        } else if (type == Type("pclr")) {
            header.hasPalette = true;
        } else if (type == Type("cdef")) {
            const std::vector<uint8_t> cdef = ReadBytes(file, data, length, 2 + 6 * 16384);
            const size_t count = cdef.size() >= 2 ? Big16(cdef.data()) : 0;
            // Entries are six bytes after a two-byte count, with the channel type in the middle.
            // The loop stops at the last complete entry even if the count claims more. Types 1 and
            // 2 are plain and premultiplied opacity.
            for (size_t i = 0; i < count && 2 + 6 * i + 6 <= cdef.size(); ++i) {
                const uint16_t channelType = Big16(cdef.data() + 2 + 6 * i + 2);
                header.hasAlphaChannel =
                    header.hasAlphaChannel || channelType == 1 || channelType == 2;
            }
        } else if (type == Type("resc") && !sawDisplayResolution) {
            ReadResolution(ReadBytes(file, data, length, 10), header);
        } else if (type == Type("resd")) {
            sawDisplayResolution = true;
            ReadResolution(ReadBytes(file, data, length, 10), header);
        } else if (type == Type("jp2c")) {
            header.codestreamOffset = data;
            header.codestreamLength = length;
            header.size = ReadSiz(file, data, length);
        }
    }
};

} // namespace

bool IsJp2Signature(const uint8_t* head, size_t size) {
    return size >= sizeof kJp2Signature &&
           std::memcmp(head, kJp2Signature, sizeof kJp2Signature) == 0;
}

bool IsCodestreamSignature(const uint8_t* head, size_t size) {
    return size >= 4 && head[0] == 0xff && head[1] == 0x4f && head[2] == 0xff && head[3] == 0x51;
}

Jpeg2000Header ReadJpeg2000Header(ImageFile& file) {
    Jpeg2000Header header;
    uint8_t head[12];
    // A file shorter than 12 bytes fills only part of the buffer; passing the count read keeps the
    // signature checks off the rest.
    const size_t got = file.readAt(0, head, sizeof head);
    if (IsCodestreamSignature(head, got)) {
        header.size = ReadSiz(file, 0, file.size());
        header.codestreamLength = file.size();
        return header;
    }
    if (!IsJp2Signature(head, got)) {
        ThrowCorrupt(file, "bad signature");
    }
    header.jp2 = true;
    BoxWalk walk{file, header};
    // Starts at 0, so the signature box is walked too and skipped as a type that visit does not
    // handle.
    walk.walk(0, file.size(), 0);
    // Zero can only mean that no jp2c box was met, because ReadSiz rejects an empty one.
    if (header.codestreamLength == 0) {
        ThrowCorrupt(file, "no codestream");
    }
    return header;
}

} // namespace nimbra::imaging::jpeg2000
