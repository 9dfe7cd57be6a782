#include "Jbig2File.h"

#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nimbra::imaging {

namespace {

constexpr std::array<uint8_t, 8> kFileId = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kSequentialFlag = 0x01;
constexpr uint8_t kPagesUnknownFlag = 0x02;
constexpr uint32_t kUnknownLength = 0xffffffff;
constexpr uint32_t kUnknownHeight = 0xffffffff;
constexpr uint32_t kPageInformationBytes = 19;
// Region segment information (17 bytes) and the generic region flags byte.
constexpr uint64_t kGenericRegionHeaderBytes = 18;
constexpr size_t kScanChunk = 64 * 1024;

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

class Jbig2Parser {
public:
    // Parses up to the end of page `page` (0 for the first); kNoPage walks the whole file.
    Jbig2Parser(const ImageFile& file, uint32_t page) : file_(file), wantedOrdinal_(page) {}

    Jbig2File parse() {
        walkSegments();
        if (wanted_ == 0) {
            corrupt(wantedOrdinal_ == 0
                        ? "the file has no page information"
                        : "the file has no page " + std::to_string(wantedOrdinal_ + 1));
        }
        readPageInformation();
        return std::move(result_);
    }

    // Damage past the pages found so far ends the count: those pages are there, and reading a
    // damaged one reports the damage.
    uint32_t countPages() {
        try {
            walkSegments();
        } catch (const PtlException&) {
        }
        return static_cast<uint32_t>(std::max<size_t>(1, seenPages_.size()));
    }

    static constexpr uint32_t kNoPage = UINT32_MAX;

private:
    [[noreturn]] void corrupt(const std::string& reason) const {
        ThrowImageError(PtlException::CorruptImage, file_.path(), reason);
    }

    void readFileHeader() {
        uint8_t header[13] = {};
        const size_t got = file_.readAt(0, header, sizeof header);
        if (got < 9 || !HasJbig2FileHeader(header, got)) {
            corrupt("not a JBIG2 file");
        }
        const uint8_t flags = header[8];
        result_.sequential = (flags & kSequentialFlag) != 0;
        position_ = 9;
        if ((flags & kPagesUnknownFlag) == 0) {
            if (got < 13) {
                corrupt("the file header is cut off");
            }
            result_.declaredPages = Be32(&header[9]);
            position_ = 13;
        }
    }

    // Reads the segment header at position_ and moves past it.
    Jbig2Segment readSegmentHeader() {
        Jbig2Segment segment;
        segment.headerOffset = position_;
        uint8_t fixed[6];
        file_.readExactly(position_, fixed, sizeof fixed);
        segment.number = Be32(fixed);
        segment.type = fixed[4] & 0x3f;
        segment.pageFieldBytes = (fixed[4] & 0x40) != 0 ? 4 : 1;
        uint64_t at = position_ + 5;

        // Referred-to segment count and retention flags: short form in one byte, long form in
        // four bytes followed by one retention bit per segment and one for this segment.
        uint64_t referred = fixed[5] >> 5;
        if (referred == 7) {
            uint8_t longForm[4];
            file_.readExactly(at, longForm, sizeof longForm);
            referred = Be32(longForm) & 0x1fffffff;
            at += 4 + (referred + 1 + 7) / 8;
        } else if (referred > 4) {
            corrupt("segment " + std::to_string(segment.number) + " has a bad referral count");
        } else {
            at += 1;
        }
        const uint64_t numberBytes = segment.number <= 256 ? 1 : segment.number <= 65536 ? 2 : 4;
        at += referred * numberBytes;

        uint8_t tail[8];
        const uint64_t tailBytes = segment.pageFieldBytes + 4;
        if (at > file_.size() || tailBytes > file_.size() - at) {
            corrupt("segment header " + std::to_string(segment.number) + " is cut off");
        }
        file_.readExactly(at, tail, tailBytes);
        segment.page = segment.pageFieldBytes == 4 ? Be32(tail) : tail[0];
        const uint32_t length = Be32(&tail[segment.pageFieldBytes]);
        at += tailBytes;
        segment.headerLength = static_cast<uint32_t>(at - position_);
        segment.lengthWasUnknown = length == kUnknownLength;
        segment.dataLength = length;
        position_ = at;
        return segment;
    }

    void checkDataInFile(const Jbig2Segment& segment) const {
        if (segment.dataOffset > file_.size() ||
            segment.dataLength > file_.size() - segment.dataOffset) {
            corrupt("the data of segment " + std::to_string(segment.number) +
                    " reaches past the end of the file");
        }
    }

    void walkSegments() {
        readFileHeader();
        if (result_.sequential) {
            readSequentialSegments();
        } else {
            readRandomAccessSegments();
        }
    }

    // Notes the page a segment belongs to; pages are counted in the order they first appear.
    void notePage(const Jbig2Segment& segment) {
        if (segment.page == 0 ||
            std::find(seenPages_.begin(), seenPages_.end(), segment.page) != seenPages_.end()) {
            return;
        }
        seenPages_.push_back(segment.page);
        if (seenPages_.size() == size_t{wantedOrdinal_} + 1) {
            wanted_ = segment.page;
        }
    }

    // Whether the wanted page has ended with this segment (later segments are of no use).
    bool endsWantedPage(const Jbig2Segment& segment) {
        if (segment.type == kJbig2EndOfFile) {
            return true;
        }
        const uint32_t before = wanted_;
        notePage(segment);
        if (before == 0) {
            return false;
        }
        return (segment.page == wanted_ && segment.type == kJbig2EndOfPage) ||
               (segment.page != 0 && segment.page != wanted_);
    }

    // Whether a segment goes into the wanted page's streams: the global segments before its
    // end and its own.
    bool keeps(const Jbig2Segment& segment) const {
        return wantedOrdinal_ != kNoPage && (segment.page == 0 || segment.page == wanted_);
    }

    void readSequentialSegments() {
        while (position_ < file_.size()) {
            Jbig2Segment segment = readSegmentHeader();
            segment.dataOffset = position_;
            if (segment.lengthWasUnknown) {
                segment.dataLength = findGenericRegionEnd(segment);
            }
            checkDataInFile(segment);
            position_ += segment.dataLength;
            const bool done = endsWantedPage(segment);
            if (keeps(segment)) {
                result_.segments.push_back(segment);
            }
            if (done) {
                break;
            }
        }
    }

    void readRandomAccessSegments() {
        std::vector<Jbig2Segment> headers;
        while (position_ < file_.size()) {
            Jbig2Segment segment = readSegmentHeader();
            if (segment.lengthWasUnknown) {
                corrupt("segment " + std::to_string(segment.number) +
                        " has no data length in a random-access file");
            }
            headers.push_back(segment);
            if (segment.type == kJbig2EndOfFile) {
                break;
            }
        }
        // The data of every segment follows all headers, in the same order.
        uint64_t data = position_;
        for (Jbig2Segment& segment : headers) {
            segment.dataOffset = data;
            checkDataInFile(segment);
            data += segment.dataLength;
            const bool done = endsWantedPage(segment);
            if (keeps(segment)) {
                result_.segments.push_back(segment);
            }
            if (done) {
                break;
            }
        }
    }

    // The length of an immediate generic region's data whose header leaves it unknown: up to
    // the end marker (0x0000 for MMR coding, 0xFFAC for arithmetic coding) and the row count.
    uint64_t findGenericRegionEnd(const Jbig2Segment& segment) const {
        if (segment.type != kJbig2ImmediateGenericRegion &&
            segment.type != kJbig2ImmediateLosslessGenericRegion) {
            corrupt("segment " + std::to_string(segment.number) + " has no data length");
        }
        uint8_t flags = 0;
        file_.readExactly(segment.dataOffset + kGenericRegionHeaderBytes - 1, &flags, 1);
        const uint8_t first = (flags & 1) != 0 ? 0x00 : 0xFF;
        const uint8_t second = (flags & 1) != 0 ? 0x00 : 0xAC;
        std::vector<uint8_t> chunk(kScanChunk + 1);
        uint64_t at = segment.dataOffset + kGenericRegionHeaderBytes;
        while (at < file_.size()) {
            const size_t got = file_.readAt(at, chunk.data(), chunk.size());
            for (size_t i = 0; i + 1 < got; ++i) {
                if (chunk[i] == first && chunk[i + 1] == second) {
                    return at + i + 2 + 4 - segment.dataOffset;
                }
            }
            if (got <= 1) {
                break;
            }
            at += got - 1;
        }
        corrupt("the end of segment " + std::to_string(segment.number) + " is missing");
    }

    void readPageInformation() {
        result_.firstPage = wanted_;
        const auto info = std::find_if(
            result_.segments.begin(), result_.segments.end(), [this](const Jbig2Segment& s) {
                return s.type == kJbig2PageInformation && s.page == wanted_ && s.page != 0;
            });
        if (info == result_.segments.end()) {
            corrupt("the file has no page information");
        }
        if (info->dataLength < kPageInformationBytes) {
            corrupt("the page information is cut short");
        }
        uint8_t bytes[16];
        file_.readExactly(info->dataOffset, bytes, sizeof bytes);
        result_.width = Be32(bytes);
        result_.height = Be32(&bytes[4]);
        result_.xPixelsPerMetre = Be32(&bytes[8]);
        result_.yPixelsPerMetre = Be32(&bytes[12]);
        if (result_.height == kUnknownHeight) {
            result_.height = stripedHeight();
        }
    }

    // A striped page of unknown height ends below the last row of its last stripe.
    uint32_t stripedHeight() const {
        uint64_t height = 0;
        for (const Jbig2Segment& segment : result_.segments) {
            if (segment.type == kJbig2EndOfStripe && segment.page == wanted_ &&
                segment.dataLength >= 4) {
                uint8_t row[4];
                file_.readExactly(segment.dataOffset, row, sizeof row);
                height = std::max<uint64_t>(height, uint64_t{Be32(row)} + 1);
            }
        }
        if (height == 0) {
            corrupt("the striped page has no end of stripe");
        }
        return static_cast<uint32_t>(std::min<uint64_t>(height, UINT32_MAX));
    }

    const ImageFile& file_;
    Jbig2File result_;
    uint64_t position_ = 0;
    uint32_t wantedOrdinal_;
    uint32_t wanted_ = 0; // the wanted page's association, 0 until it is seen
    std::vector<uint32_t> seenPages_;
};

} // namespace

bool HasJbig2FileHeader(const uint8_t* bytes, size_t size) {
    return size >= kFileId.size() && std::memcmp(bytes, kFileId.data(), kFileId.size()) == 0;
}

Jbig2File ReadJbig2File(const ImageFile& file, uint32_t page) {
    return Jbig2Parser(file, page).parse();
}

uint32_t CountJbig2Pages(const ImageFile& file) {
    return Jbig2Parser(file, Jbig2Parser::kNoPage).countPages();
}

} // namespace nimbra::imaging
