/*
 * Walks the segments of a JPEG from the start-of-image marker to the first start-of-scan marker
 * and collects what they say into one JpegHeader. The loop in ReadJpegHeader owns the file offset
 * and hands frame segments to ParseFrame, EXIF data to ReadExifFacts and profile pieces to
 * IccChunks, which joins them only once the scan is reached. A nonzero frameMarker doubles as the
 * sign that a frame header was seen. Structural damage throws, while application segments that are
 * too short or carry another tag are passed over.
 */
#include "JpegMarkers.h"

#include "JpegExif.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace nimbra::imaging::jpeg {

namespace {

constexpr int kSoi = 0xd8;
constexpr int kEoi = 0xd9;
constexpr int kSos = 0xda;
constexpr int kDht = 0xc4;
constexpr int kJpg = 0xc8;
constexpr int kDac = 0xcc;
constexpr int kApp0 = 0xe0;
constexpr int kApp1 = 0xe1;
constexpr int kApp2 = 0xe2;
constexpr int kApp14 = 0xee;
constexpr char kIccTag[] = "ICC_PROFILE"; // followed by a zero byte
// 12 bytes: sizeof counts the literal's closing zero, so comparing this many bytes also checks the
// zero that follows the tag.
constexpr size_t kIccTagBytes = sizeof kIccTag;

[[noreturn]] void ThrowCorrupt(const ImageFile& file, const std::string& reason) {
    ThrowImageError(PtlException::CorruptImage, file.path(), "damaged JPEG: " + reason);
}

// The range 0xC0 to 0xCF also holds Huffman tables, a reserved code and arithmetic conditioning.
// Letting one of those through would parse its bytes as image dimensions.
bool IsFrameMarker(int marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != kDht && marker != kJpg && marker != kDac;
}

// The size test comes first, so memcmp never reads past a short segment.
bool StartsWith(const std::vector<uint8_t>& data, const char* text, size_t length) {
    return data.size() >= length && std::memcmp(data.data(), text, length) == 0;
}

uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// `data` is the segment without its length field: precision in byte 0, height in 1 and 2, width in
// 3 and 4, component count in 5, then three bytes per component. Three components therefore need 6
// + 3 * 3 = 15 bytes.
void ParseFrame(const ImageFile& file, int marker, const std::vector<uint8_t>& data,
                JpegHeader& header) {
    if (data.size() < 6) {
        ThrowCorrupt(file, "frame header too short");
    }
    header.frameMarker = marker;
    header.precision = data[0];
    header.height = BigEndian16(data.data() + 1);
    header.width = BigEndian16(data.data() + 3);
    header.components = data[5];
    if (header.components < 1 || data.size() < 6 + 3 * size_t(header.components)) {
        ThrowCorrupt(file, "invalid frame header");
    }
    // The count byte may state up to 255 components, but componentIds has room for four.
    for (int i = 0; i < header.components && i < 4; ++i) {
        header.componentIds[i] = data[6 + 3 * size_t(i)];
    }
    if (header.height == 0) {
        // The height would follow the first scan in a DNL marker, which no decoder here takes.
        ThrowImageError(PtlException::UnsupportedImage, file.path(),
                        "JPEG whose height is given after the image data");
    }
}

// Gathers an ICC profile that is split over several APP2 segments. Keying the pieces by sequence
// number makes their order in the file irrelevant.
class IccChunks {
public:
    void add(const std::vector<uint8_t>& data) {
        if (data.size() < kIccTagBytes + 2) {
            return;
        }
        const int sequence = data[kIccTagBytes];
        // The latest chunk's count replaces the earlier one, and a repeated sequence number
        // replaces the bytes stored under it.
        count_ = data[kIccTagBytes + 1];
        chunks_[sequence].assign(data.begin() + kIccTagBytes + 2, data.end());
    }

    // The profile when every chunk from 1 to the stated count is there.
    std::vector<uint8_t> assemble() const {
        std::vector<uint8_t> profile;
        if (count_ == 0 || chunks_.size() != size_t(count_)) {
            return profile;
        }
        for (int sequence = 1; sequence <= count_; ++sequence) {
            const auto chunk = chunks_.find(sequence);
            // A matching number of chunks does not prove that they run from 1: chunks 1 and 3 with
            // a count of 2 pass the size test and fail here at 2.
            if (chunk == chunks_.end()) {
                return {};
            }
            profile.insert(profile.end(), chunk->second.begin(), chunk->second.end());
        }
        return profile;
    }

private:
    int count_ = 0;
    std::map<int, std::vector<uint8_t>> chunks_;
};

} // namespace

bool JpegHeader::progressive() const {
    return frameMarker == 0xc2 || frameMarker == 0xc6 || frameMarker == 0xca || frameMarker == 0xce;
}
// 0xCC lies in this range but is never stored by ParseFrame's caller, because IsFrameMarker
// rejects it.
bool JpegHeader::arithmetic() const {
    return frameMarker >= 0xc9;
}
bool JpegHeader::lossless() const {
    return frameMarker == 0xc3 || frameMarker == 0xc7 || frameMarker == 0xcb || frameMarker == 0xcf;
}
bool JpegHeader::hierarchical() const {
    return (frameMarker >= 0xc5 && frameMarker <= 0xc7) || frameMarker >= 0xcd;
}

JpegHeader ReadJpegHeader(ImageFile& file, bool assembleIcc) {
    JpegHeader header;
    IccChunks icc;
    uint8_t soi[2];
    if (file.readAt(0, soi, 2) != 2 || soi[0] != 0xff || soi[1] != kSoi) {
        ThrowCorrupt(file, "no start-of-image marker");
    }
    uint64_t offset = 2;
    bool sawExif = false;
    for (;;) {
        // Stray bytes before a marker are skipped, as libjpeg does (with a warning): some
        // writers pad between segments.
        uint8_t byte = 0;
        for (;;) {
            if (file.readAt(offset, &byte, 1) != 1) {
                ThrowCorrupt(file, "the file ends before the image data");
            }
            if (byte == 0xff) {
                break;
            }
            ++offset;
        }
        // Any number of 0xFF fill bytes may precede the marker code.
        int marker = 0xff;
        // Starting at 0xFF makes the loop run at least once. For the bytes FF FF E0 it reads the
        // second FF, then E0, and leaves `offset` on E0.
        while (marker == 0xff) {
            if (file.readAt(++offset, &byte, 1) != 1) {
                ThrowCorrupt(file, "the file ends before the image data");
            }
            marker = byte;
        }
        ++offset;
        if (marker == 0x00) {
            continue; // a stuffed 0xFF 0x00 pair among stray bytes: libjpeg skips it too
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            continue; // markers without a length
        }
        if (marker == kSoi || marker == kEoi) {
            ThrowCorrupt(file, "unexpected marker before the image data");
        }
        uint8_t lengthBytes[2];
        file.readExactly(offset, lengthBytes, 2);
        const uint16_t length = BigEndian16(lengthBytes);
        // The length counts its own two bytes, so 2 is an empty segment. Anything less would make
        // `length - 2u` below wrap around to a huge size.
        if (length < 2) {
            ThrowCorrupt(file, "invalid marker length");
        }
        if (marker == kSos) {
            if (header.frameMarker == 0) {
                ThrowCorrupt(file, "image data before the frame header");
            }
            // Chunks may come anywhere before the scan, so the profile can be joined only now. If
            // one is absent, iccProfile stays empty although hasIccProfile is true.
            if (assembleIcc) {
                header.iccProfile = icc.assemble();
            }
            return header;
        }
        const bool wanted = IsFrameMarker(marker) || marker == kApp0 || marker == kApp1 ||
                            marker == kApp2 || marker == kApp14;
        if (wanted) {
            // Without assembling the profile, the tag of an APP2 marker is all that matters.
            const size_t size = marker == kApp2 && !assembleIcc
                                    ? std::min<size_t>(length - 2u, kIccTagBytes + 2)
                                    : length - 2u;
            std::vector<uint8_t> data(size);
            file.readExactly(offset + 2, data.data(), data.size());
            if (IsFrameMarker(marker)) {
                if (header.frameMarker != 0) {
                    ThrowCorrupt(file, "a second frame header");
                }
                ParseFrame(file, marker, data, header);
            } else if (marker == kApp0 && StartsWith(data, "JFIF", 5) && data.size() >= 12) {
                // Five tag bytes and two version bytes come first, which puts the unit at 7 and
                // the densities at 8 to 11; hence the minimum of 12 bytes.
                header.jfif = true;
                header.jfifUnits = data[7];
                header.jfifXDensity = BigEndian16(data.data() + 8);
                header.jfifYDensity = BigEndian16(data.data() + 10);
            } else if (marker == kApp1 && !sawExif && StartsWith(data, "Exif\0\0", 6)) {
                // Set before parsing, so the first EXIF segment decides even when it yields only
                // defaults.
                sawExif = true;
                const ExifFacts exif = ReadExifFacts(data.data(), data.size());
                header.orientation = exif.orientation;
                header.exifXDpi = exif.xDpi;
                header.exifYDpi = exif.yDpi;
            } else if (marker == kApp2 && StartsWith(data, kIccTag, kIccTagBytes)) {
                header.hasIccProfile = true;
                if (assembleIcc) {
                    icc.add(data);
                }
            } else if (marker == kApp14 && StartsWith(data, "Adobe", 5) && data.size() >= 12) {
                header.adobe = true;
                header.adobeTransform = data[11];
            }
        }
        // `offset` still points at the length field, which the length includes, so this lands just
        // past the segment whether or not it was read.
        offset += length;
    }
}

} // namespace nimbra::imaging::jpeg
