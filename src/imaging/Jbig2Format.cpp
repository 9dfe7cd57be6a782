// JBIG2 files. A PDF carries JBIG2 in the embedded organisation: one page's segments
// without file header, end-of-page and end-of-file segments, and the global segments (page
// association 0) as a stream of their own. The file's segments are rearranged into that form
// as they are; the pixels come from jbig2dec decoding exactly those two streams, so what the
// PDF shows and what the reader hands out cannot differ.

#include "Formats.h"
#include "Jbig2File.h"
#include "Limits.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jbig2.h>
}

namespace nimbra::imaging::formats {

namespace {

constexpr double kMetresPerInch = 0.0254;
// Beyond the page itself, the decoder needs room for symbol dictionaries, patterns and
// intermediate regions: a base, and more where the data holds more.
constexpr uint64_t kDecoderMemoryBeyondPage = uint64_t{64} << 20;
// jbig2dec reports every step of its decoding (each symbol, each height class, each region)
// and real scans take one step for every few bytes of data, a few thousand in all. Data that
// makes it take far more steps is damaged: a symbol dictionary whose data runs out can loop
// through empty height classes for minutes.
constexpr uint64_t kDecoderStepsAnyway = 50000;
constexpr uint64_t kDecoderStepsPerDataByte = 8;

// The two streams a PDF embeds: the page's segments and the global ones.
struct EmbeddedStreams {
    std::vector<uint8_t> globals;
    // The page's segments: `bytes` when a header had to be rewritten, else file ranges.
    std::vector<uint8_t> pageBytes;
    std::vector<std::pair<uint64_t, uint64_t>> pageRanges;
};

void AddRange(std::vector<std::pair<uint64_t, uint64_t>>& ranges, uint64_t offset,
              uint64_t length) {
    if (length == 0) {
        return;
    }
    if (!ranges.empty() && ranges.back().first + ranges.back().second == offset) {
        ranges.back().second += length;
    } else {
        ranges.emplace_back(offset, length);
    }
}

bool HeaderNeedsRewrite(const Jbig2Segment& segment) {
    return segment.lengthWasUnknown || (segment.page != 0 && segment.page != 1);
}

// The segment's header and data, the header rewritten to state the data length and to put a
// page segment on page 1, as embedded streams have it.
void AppendSegment(const ImageFile& file, const Jbig2Segment& segment, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + segment.headerLength + segment.dataLength);
    file.readExactly(segment.headerOffset, &out[start], segment.headerLength);
    uint8_t* lengthField = &out[start + segment.headerLength - 4];
    uint8_t* pageField = lengthField - segment.pageFieldBytes;
    if (segment.lengthWasUnknown) {
        const auto length = static_cast<uint32_t>(segment.dataLength);
        for (int i = 0; i < 4; ++i) {
            lengthField[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
        }
    }
    if (segment.page != 0) {
        std::memset(pageField, 0, segment.pageFieldBytes);
        pageField[segment.pageFieldBytes - 1] = 1;
    }
    file.readExactly(segment.dataOffset, &out[start + segment.headerLength], segment.dataLength);
}

EmbeddedStreams BuildEmbeddedStreams(const ImageFile& file, const Jbig2File& jbig2) {
    EmbeddedStreams streams;
    bool rewrite = false;
    for (const Jbig2Segment& segment : jbig2.segments) {
        rewrite = rewrite || (segment.page != 0 && HeaderNeedsRewrite(segment));
    }
    for (const Jbig2Segment& segment : jbig2.segments) {
        if (segment.type == kJbig2EndOfPage || segment.type == kJbig2EndOfFile) {
            continue;
        }
        if (segment.page == 0) {
            AppendSegment(file, segment, streams.globals);
        } else if (rewrite) {
            AppendSegment(file, segment, streams.pageBytes);
        } else {
            AddRange(streams.pageRanges, segment.headerOffset, segment.headerLength);
            AddRange(streams.pageRanges, segment.dataOffset, segment.dataLength);
        }
    }
    return streams;
}

std::vector<uint8_t> PageStreamBytes(const ImageFile& file, EmbeddedStreams& streams) {
    if (!streams.pageBytes.empty() || streams.pageRanges.empty()) {
        return std::move(streams.pageBytes);
    }
    std::vector<uint8_t> bytes;
    for (const auto& [offset, length] : streams.pageRanges) {
        const size_t start = bytes.size();
        bytes.resize(start + length);
        file.readExactly(offset, &bytes[start], length);
    }
    return bytes;
}

// A jbig2dec allocator that refuses to let one image's decoding take more than its budget. It
// keeps every block it hands out, so that all of them can be freed when decoding is abandoned
// half way, without asking the library to tear down what it was building.
struct BudgetAllocator {
    Jbig2Allocator functions; // first, so that the library's pointer is this object's
    uint64_t budget = 0;
    uint64_t used = 0;
    bool exhausted = false;

    // Each block starts with this header, padded to keep the alignment malloc gives.
    struct Header {
        size_t size;
        Header* previous;
        Header* next;
    };
    static constexpr size_t kPrefix = (sizeof(Header) + alignof(std::max_align_t) - 1) /
                                      alignof(std::max_align_t) * alignof(std::max_align_t);
    Header* blocks = nullptr; // the most recent first

    static BudgetAllocator& of(Jbig2Allocator* allocator) {
        return *reinterpret_cast<BudgetAllocator*>(allocator);
    }
    static Header* headerOf(void* p) {
        return reinterpret_cast<Header*>(static_cast<uint8_t*>(p) - kPrefix);
    }
    static void* payloadOf(Header* header) { return reinterpret_cast<uint8_t*>(header) + kPrefix; }

    void link(Header* header) {
        header->previous = nullptr;
        header->next = blocks;
        if (blocks != nullptr) {
            blocks->previous = header;
        }
        blocks = header;
    }
    void unlink(Header* header) {
        (header->previous != nullptr ? header->previous->next : blocks) = header->next;
        if (header->next != nullptr) {
            header->next->previous = header->previous;
        }
    }

    static void* allocate(Jbig2Allocator* allocator, size_t size) {
        return reallocate(allocator, nullptr, size);
    }
    static void release(Jbig2Allocator* allocator, void* p) {
        if (p == nullptr) {
            return;
        }
        BudgetAllocator& self = of(allocator);
        Header* header = headerOf(p);
        self.unlink(header);
        self.used -= header->size;
        std::free(header);
    }
    static void* reallocate(Jbig2Allocator* allocator, void* p, size_t size) {
        BudgetAllocator& self = of(allocator);
        Header* header = p == nullptr ? nullptr : headerOf(p);
        const size_t old = header == nullptr ? 0 : header->size;
        if (size > self.budget || self.used - old + size > self.budget) {
            self.exhausted = true;
            return nullptr;
        }
        if (header != nullptr) {
            self.unlink(header);
        }
        auto* grown = static_cast<Header*>(std::realloc(header, size + kPrefix));
        if (grown == nullptr) {
            if (header != nullptr) {
                self.link(header);
            }
            self.exhausted = true;
            return nullptr;
        }
        grown->size = size;
        self.link(grown);
        self.used = self.used - old + size;
        return payloadOf(grown);
    }

    // Frees every block still handed out.
    void releaseAll() {
        while (blocks != nullptr) {
            Header* next = blocks->next;
            std::free(blocks);
            blocks = next;
        }
        used = 0;
    }
};

class Jbig2PixelReader final : public PixelReader {
public:
    Jbig2PixelReader(const std::string& path, uint32_t page) : file_(path) {
        const Jbig2File jbig2 = ReadJbig2File(file_, page);
        CheckImageSize(path, jbig2.width, jbig2.height);
        const uint64_t pageBytes = (uint64_t{jbig2.width} + 7) / 8 * jbig2.height;
        CheckWholeImageBytes(path, pageBytes);
        EmbeddedStreams streams = BuildEmbeddedStreams(file_, jbig2);
        const std::vector<uint8_t> pageData = PageStreamBytes(file_, streams);
        // A page is decoded whole, so a few bytes claiming a huge page would take its whole
        // size: one its data cannot plausibly fill is refused before anything is allocated (up
        // to kBufferBytesAllocatedAnyway, a 1-bit 16000 x 16000 scan, whatever its data).
        CheckBuffersAgainstData(path, pageBytes, streams.globals.size() + pageData.size(),
                                "JBIG2 page");
        decode(streams.globals, pageData, pageBytes);
        // jbig2dec leaves a striped page of unknown height as tall as its stripes could be;
        // the page ends with its last end-of-stripe row, as the probe and a PDF have it.
        layout_.height = std::min(layout_.height, jbig2.height);
    }

    void readRow(uint8_t* color, uint8_t*) override {
        if (row_ >= layout_.height) {
            fail(PtlException::CorruptImage, "read past the last row");
        }
        const size_t bytes = (size_t{layout_.width} + 7) / 8;
        const uint8_t* source = decoder_.image->data + size_t{row_} * stride_;
        // JBIG2 has 1 for black, PDF's grey 0.
        for (size_t i = 0; i < bytes; ++i) {
            color[i] = static_cast<uint8_t>(~source[i]);
        }
        if (layout_.width % 8 != 0) {
            color[bytes - 1] &= static_cast<uint8_t>(0xff00 >> (layout_.width % 8));
        }
        ++row_;
    }

private:
    [[noreturn]] void fail(int code, const std::string& reason) const {
        ThrowImageError(code, file_.path(), error_.empty() ? reason : reason + " (" + error_ + ")");
    }

    // The one place jbig2dec calls back while it decodes, so the one place where decoding that
    // goes on too long can be abandoned: it jumps back to decodeSteps().
    static void onMessage(void* data, const char* message, Jbig2Severity severity, uint32_t) {
        auto* self = static_cast<Jbig2PixelReader*>(data);
        if (severity == JBIG2_SEVERITY_FATAL && self->error_.empty() && message != nullptr) {
            self->error_ = message;
        }
        if (self->decoding_ && ++self->steps_ > self->stepBudget_) {
            std::longjmp(self->abandon_, 1);
        }
    }

    // Holds the decoder's objects and frees them in reverse order, whatever happens.
    struct Decoder {
        Decoder() = default;
        Decoder(const Decoder&) = delete;
        Decoder& operator=(const Decoder&) = delete;
        Jbig2Ctx* globalsContext = nullptr;
        Jbig2GlobalCtx* globals = nullptr;
        Jbig2Ctx* page = nullptr;
        Jbig2Image* image = nullptr;
        ~Decoder() {
            if (image != nullptr) {
                jbig2_release_page(page, image);
            }
            if (page != nullptr) {
                jbig2_ctx_free(page);
            }
            if (globals != nullptr) {
                jbig2_global_ctx_free(globals);
            } else if (globalsContext != nullptr) {
                jbig2_ctx_free(globalsContext);
            }
        }
    };

    // Every call into jbig2dec while it decodes. onMessage may jump back here from inside the
    // library, so no object with a destructor lives in this frame across those calls.
    void decodeSteps(const std::vector<uint8_t>& globalBytes,
                     const std::vector<uint8_t>& pageBytes) {
        if (setjmp(abandon_)) {
            abandoned_ = true;
            return;
        }
        Jbig2Allocator* allocator = &allocator_.functions;
        Decoder& decoder = decoder_;
        if (!globalBytes.empty()) {
            decoder.globalsContext =
                jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, &onMessage, this);
            if (decoder.globalsContext == nullptr) {
                fail(PtlException::OutOfMemory, "the decoder cannot be set up");
            }
            if (jbig2_data_in(decoder.globalsContext, globalBytes.data(), globalBytes.size()) < 0) {
                failDecoding("the global segments cannot be decoded");
            }
            decoder.globals = jbig2_make_global_ctx(decoder.globalsContext);
        }
        decoder.page =
            jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, decoder.globals, &onMessage, this);
        if (decoder.page == nullptr) {
            fail(PtlException::OutOfMemory, "the decoder cannot be set up");
        }
        if (jbig2_data_in(decoder.page, pageBytes.data(), pageBytes.size()) < 0) {
            failDecoding("the page cannot be decoded");
        }
        jbig2_complete_page(decoder.page);
        decoder.image = jbig2_page_out(decoder.page);
        if (decoder.image == nullptr) {
            failDecoding("the page cannot be decoded");
        }
    }

    // What jbig2dec was building when it was abandoned is in no state to be torn down by the
    // library: its blocks are freed as the allocator keeps them.
    [[noreturn]] void abandonDecoding() {
        decoder_.image = nullptr;
        decoder_.page = nullptr;
        decoder_.globals = nullptr;
        decoder_.globalsContext = nullptr;
        allocator_.releaseAll();
        fail(PtlException::CorruptImage,
             "damaged JBIG2 data: decoding takes far more steps than the data describes");
    }

    void decode(const std::vector<uint8_t>& globalBytes, const std::vector<uint8_t>& pageBytes,
                uint64_t imageBytes) {
        const uint64_t dataBytes = globalBytes.size() + pageBytes.size();
        allocator_.functions = {&BudgetAllocator::allocate, &BudgetAllocator::release,
                                &BudgetAllocator::reallocate};
        allocator_.budget =
            imageBytes * 2 + kDecoderMemoryBeyondPage + dataBytes * kBufferBytesPerDataByte;
        stepBudget_ = kDecoderStepsAnyway + dataBytes * kDecoderStepsPerDataByte;
        decoding_ = true;
        try {
            decodeSteps(globalBytes, pageBytes);
        } catch (...) {
            decoding_ = false;
            throw;
        }
        decoding_ = false;
        if (abandoned_) {
            abandonDecoding();
        }
        const Jbig2Image& image = *decoder_.image;
        CheckImageSize(file_.path(), image.width, image.height);
        layout_.width = image.width;
        layout_.height = image.height;
        layout_.model = ColorModel::Gray;
        layout_.bitsPerComponent = 1;
        stride_ = image.stride;
        if (stride_ < (size_t{image.width} + 7) / 8) {
            fail(PtlException::CorruptImage, "the decoded page is malformed");
        }
    }

    [[noreturn]] void failDecoding(const std::string& reason) const {
        fail(allocator_.exhausted ? PtlException::ImageTooLarge : PtlException::CorruptImage,
             allocator_.exhausted ? reason + ": it needs more memory than allowed" : reason);
    }

    ImageFile file_;
    BudgetAllocator allocator_;
    std::string error_;
    std::jmp_buf abandon_;
    bool decoding_ = false;
    bool abandoned_ = false;
    uint64_t steps_ = 0;
    uint64_t stepBudget_ = 0;
    // The decoded page stays with the decoder, rows are read from it: no second copy.
    Decoder decoder_;
    size_t stride_ = 0;
    uint32_t row_ = 0;
};

} // namespace

bool IsJbig2(std::span<const uint8_t> head) {
    return HasJbig2FileHeader(head.data(), head.size());
}

ImageInfo ProbeJbig2(ImageFile& file, uint32_t page) {
    const Jbig2File jbig2 = ReadJbig2File(file, page);
    ImageInfo info;
    info.type = GraphicType::Jbig2;
    info.rows = jbig2.height;
    info.columns = jbig2.width;
    info.xDpi = SaneDpi(jbig2.xPixelsPerMetre * kMetresPerInch);
    info.yDpi = SaneDpi(jbig2.yPixelsPerMetre * kMetresPerInch);
    info.bitsPerComponent = 1;
    info.bitsPerPixel = 1;
    info.compression = Compression::Jbig2;
    info.colorSpace = ColorSpace::Monochrome;
    info.pageCount = jbig2.declaredPages;
    info.documentPages = CountJbig2Pages(file);
    return info;
}

std::optional<EncodedImage> PassThroughJbig2(ImageFile& file, const ImageInfo&, uint32_t page) {
    const Jbig2File jbig2 = ReadJbig2File(file, page);
    CheckImageSize(file.path(), jbig2.width, jbig2.height);
    EmbeddedStreams streams = BuildEmbeddedStreams(file, jbig2);
    EncodedImage image;
    image.filter = PdfFilter::Jbig2;
    image.width = jbig2.width;
    image.height = jbig2.height;
    image.model = ColorModel::Gray;
    image.bitsPerComponent = 1;
    image.jbig2Globals = std::move(streams.globals);
    if (!streams.pageRanges.empty()) {
        image.path = file.path();
        image.fileRanges = std::move(streams.pageRanges);
    } else {
        image.bytes = std::move(streams.pageBytes);
    }
    return image;
}

std::unique_ptr<PixelReader> OpenJbig2Pixels(const std::string& path, uint32_t page) {
    return std::make_unique<Jbig2PixelReader>(path, page);
}

} // namespace nimbra::imaging::formats
