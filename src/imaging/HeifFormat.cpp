// HEIF: HEIC (HEVC-coded) and AVIF (AV1-coded) images, probed and decoded by libheif with the
// decoders Debian builds it with (libde265, dav1d, libaom). The primary image is the page.
//
// libheif applies the file's rotation, mirror and crop transforms while decoding, so the rows
// are upright and the layout's orientation stays 1: an EXIF orientation in the file describes
// the same turn and is not applied again. Samples are decoded to RGB (RGBA with alpha) as
// heif-convert decodes them; 10- and 12-bit samples are moved to the top of 16 bits, the values
// heif-convert writes to a 16-bit PNG, so that the page shows the same values.

#include "Formats.h"
#include "HeifAv1Decoder.h"
#include "HeifBoxes.h"
#include "HeifDecodingChecks.h"
#include "InterleavedRows.h"
#include "JpegExif.h"
#include "Limits.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <string_view>

namespace nimbra::imaging {

namespace {

constexpr size_t kFtypMinimum = 16;
// A profile or EXIF block larger than this is damage, not data.
constexpr size_t kMaxMetadataBytes = size_t{16} << 20;
// Besides its output, a decoder holds the coded planes (up to three of 16-bit samples) and the
// planes it converts from: at most this many times the output in all.
constexpr uint64_t kDecodingBytesPerOutputByte = 3;

constexpr std::array<std::string_view, 2> kAvifBrands = {"avif", "avis"};
constexpr std::array<std::string_view, 8> kHeicBrands = {"heic", "heix", "heim", "heis",
                                                         "hevc", "hevx", "hevm", "hevs"};
// Brands that say HEIF without naming the coding; such a file is taken as HEIC.
constexpr std::array<std::string_view, 3> kHeifBrands = {"mif1", "msf1", "miaf"};

template <size_t N> bool OneOf(const std::array<std::string_view, N>& brands, std::string_view b) {
    for (std::string_view brand : brands) {
        if (brand == b) {
            return true;
        }
    }
    return false;
}

// The HEIF kind of a file by its ftyp box: the major brand first, then the compatible brands.
GraphicType HeifKindOf(std::span<const uint8_t> head) {
    if (head.size() < kFtypMinimum || std::memcmp(head.data() + 4, "ftyp", 4) != 0) {
        return GraphicType::NotProbed;
    }
    const uint32_t boxSize =
        uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
    const auto brandAt = [&](size_t offset) {
        return std::string_view(reinterpret_cast<const char*>(head.data() + offset), 4);
    };
    const std::string_view major = brandAt(8);
    if (OneOf(kAvifBrands, major)) {
        return GraphicType::Avif;
    }
    if (OneOf(kHeicBrands, major)) {
        return GraphicType::Heic;
    }
    const size_t end = std::min<size_t>(boxSize, head.size());
    bool heif = OneOf(kHeifBrands, major);
    GraphicType kind = GraphicType::NotProbed;
    for (size_t offset = kFtypMinimum; offset + 4 <= end; offset += 4) {
        const std::string_view brand = brandAt(offset);
        if (OneOf(kAvifBrands, brand)) {
            return GraphicType::Avif;
        }
        if (OneOf(kHeicBrands, brand)) {
            kind = GraphicType::Heic;
        }
        heif = heif || OneOf(kHeifBrands, brand);
    }
    return kind == GraphicType::NotProbed && heif ? GraphicType::Heic : kind;
}

// libheif registers its decoders once per process.
void InitialiseLibheif() {
    static const bool initialised = [] {
        heif_init(nullptr);
        heif::RegisterAv1Decoder();
        return true;
    }();
    (void)initialised;
}

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

// libheif reads the file through these, so that it sees exactly the file the layer opened.
struct ReaderState {
    const ImageFile* file;
    uint64_t position = 0;
};

int64_t ReaderPosition(void* user) {
    return static_cast<int64_t>(static_cast<ReaderState*>(user)->position);
}

int ReaderRead(void* data, size_t size, void* user) {
    auto* state = static_cast<ReaderState*>(user);
    try {
        if (state->file->readAt(state->position, data, size) != size) {
            return 1;
        }
    } catch (const PtlException&) {
        return 1;
    }
    state->position += size;
    return 0;
}

int ReaderSeek(int64_t position, void* user) {
    auto* state = static_cast<ReaderState*>(user);
    if (position < 0 || static_cast<uint64_t>(position) > state->file->size()) {
        return 1;
    }
    state->position = static_cast<uint64_t>(position);
    return 0;
}

heif_reader_grow_status ReaderWait(int64_t size, void* user) {
    auto* state = static_cast<ReaderState*>(user);
    return size >= 0 && static_cast<uint64_t>(size) <= state->file->size()
               ? heif_reader_grow_status_size_reached
               : heif_reader_grow_status_size_beyond_eof;
}

const heif_reader kReader = {1, ReaderPosition, ReaderRead, ReaderSeek, ReaderWait};

// An opened HEIF file and the handle of its primary image.
class HeifFile {
public:
    explicit HeifFile(const ImageFile& file) : file_(file), state_{&file} {
        InitialiseLibheif();
        context_.reset(heif_context_alloc());
        if (!context_) {
            ThrowImageError(PtlException::OutOfMemory, file.path(), "out of memory");
        }
        // Tiles are decoded on the calling thread: images are prepared in parallel already.
        heif_context_set_max_decoding_threads(context_.get(), 0);
        check(heif_context_read_from_reader(context_.get(), &kReader, &state_, nullptr),
              "the HEIF structure cannot be read");
        heif_image_handle* handle = nullptr;
        check(heif_context_get_primary_image_handle(context_.get(), &handle),
              "the file has no primary image");
        handle_.reset(handle);
        width_ = heif_image_handle_get_width(handle);
        height_ = heif_image_handle_get_height(handle);
        if (width_ < 1 || height_ < 1) {
            ThrowImageError(PtlException::CorruptImage, file.path(), "the image has no pixels");
        }
        CheckImageSize(file.path(), static_cast<uint64_t>(width_), static_cast<uint64_t>(height_));
        // The size before the file's crop and turns, which is what the decoder codes; the image
        // without an ispe property is the size it is shown at.
        storedWidth_ = heif_image_handle_get_ispe_width(handle);
        storedHeight_ = heif_image_handle_get_ispe_height(handle);
        if (storedWidth_ < 1 || storedHeight_ < 1) {
            storedWidth_ = width_;
            storedHeight_ = height_;
        }
        CheckImageSize(file.path(), static_cast<uint64_t>(storedWidth_),
                       static_cast<uint64_t>(storedHeight_));
    }

    const std::string& path() const { return file_.path(); }
    heif_image_handle* handle() const { return handle_.get(); }
    uint32_t width() const { return static_cast<uint32_t>(width_); }
    uint32_t height() const { return static_cast<uint32_t>(height_); }
    // The image as stored and decoded, before its crop and turns.
    uint32_t storedWidth() const { return static_cast<uint32_t>(storedWidth_); }
    uint32_t storedHeight() const { return static_cast<uint32_t>(storedHeight_); }
    bool hasAlpha() const { return heif_image_handle_has_alpha_channel(handle_.get()) != 0; }
    int bits() const {
        const int bits = heif_image_handle_get_luma_bits_per_pixel(handle_.get());
        return bits < 1 ? 8 : bits;
    }

    std::vector<uint8_t> iccProfile() const {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle_.get());
        if (size == 0 || size > kMaxMetadataBytes) {
            return {};
        }
        std::vector<uint8_t> profile(size);
        if (heif_image_handle_get_raw_color_profile(handle_.get(), profile.data()).code !=
            heif_error_Ok) {
            return {};
        }
        return profile;
    }

    // The resolution an EXIF block states; its orientation is ignored (see the top of the file).
    jpeg::ExifFacts exif() const {
        heif_item_id id = 0;
        if (heif_image_handle_get_list_of_metadata_block_IDs(handle_.get(), "Exif", &id, 1) != 1) {
            return {};
        }
        const size_t size = heif_image_handle_get_metadata_size(handle_.get(), id);
        if (size < 4 || size > kMaxMetadataBytes) {
            return {};
        }
        std::vector<uint8_t> block(size);
        if (heif_image_handle_get_metadata(handle_.get(), id, block.data()).code != heif_error_Ok) {
            return {};
        }
        // The block starts with the offset of the TIFF header after these four bytes.
        const uint32_t skip = uint32_t{block[0]} << 24 | uint32_t{block[1]} << 16 |
                              uint32_t{block[2]} << 8 | block[3];
        if (skip > size - 4) {
            return {};
        }
        return jpeg::ReadExifFactsFromTiffData(block.data() + 4 + skip, size - 4 - skip);
    }

    void check(const heif_error& error, const std::string& reason) const {
        if (error.code == heif_error_Ok) {
            return;
        }
        const int code = error.code == heif_error_Memory_allocation_error
                             ? PtlException::OutOfMemory
                         : error.code == heif_error_Unsupported_feature ||
                                 error.code == heif_error_Unsupported_filetype
                             ? PtlException::UnsupportedImage
                             : PtlException::CorruptImage;
        ThrowImageError(code, file_.path(), reason + " (" + error.message + ")");
    }

private:
    const ImageFile& file_;
    ReaderState state_;
    std::unique_ptr<heif_context, ContextDeleter> context_;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle_;
    int width_ = 0;
    int height_ = 0;
    int storedWidth_ = 0;
    int storedHeight_ = 0;
};

class HeifPixelReader final : public InterleavedRows {
public:
    explicit HeifPixelReader(const std::string& path)
        : InterleavedRows(path), file_(path), heif_(file_) {
        const bool alpha = heif_.hasAlpha();
        const int bits = heif_.bits();
        const bool wide = bits > 8;
        // The decoder works on the stored image, which a crop makes larger than the output.
        const uint64_t pixels = std::max(uint64_t{heif_.width()} * heif_.height(),
                                         uint64_t{heif_.storedWidth()} * heif_.storedHeight());
        heif::PixelCost cost;
        cost.outputBytes = (alpha ? 4 : 3) * (wide ? 2 : 1);
        cost.decodingBytes = cost.outputBytes * kDecodingBytesPerOutputByte;
        heif::CheckDecodedPixels(file_, pixels, cost, "image");
        const std::vector<heif::HeifItem> items = heif::ReadHeifItems(file_);
        heif::CheckBeforeDecoding(file_, items, cost);
        const heif::Av1FrameLimit frameLimit(heif::Av1FramePixels(file_, items, cost));

        heif_image* image = nullptr;
        const heif_chroma chroma =
            wide ? (alpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_.check(heif_decode_image(heif_.handle(), &image, heif_colorspace_RGB, chroma, nullptr),
                    "the image data cannot be decoded");
        image_.reset(image);
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(image, heif_channel_interleaved);
        const int height = heif_image_get_height(image, heif_channel_interleaved);
        if (plane == nullptr || width < 1 || height < 1 || stride < 1) {
            ThrowImageError(PtlException::CorruptImage, path, "the decoder gave no pixels");
        }
        layout_.width = static_cast<uint32_t>(width);
        layout_.height = static_cast<uint32_t>(height);
        layout_.model = ColorModel::Rgb;
        layout_.bitsPerComponent = wide ? 16 : 8;
        layout_.alphaBits = alpha ? layout_.bitsPerComponent : 0;
        const std::vector<uint8_t> profile = heif_.iccProfile();
        if (IccProfileFits(profile, 3)) {
            layout_.iccProfile = profile;
        }
        if (wide) {
            const int range = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
            WidenTo16Bits(plane, static_cast<size_t>(stride), alpha, range);
        }
        setRows(plane, static_cast<size_t>(stride), alpha);
    }

private:
    // Moves samples of `bits` bits to the top of 16 bits.
    void WidenTo16Bits(uint8_t* plane, size_t stride, bool alpha, int bits) const {
        if (bits < 1 || bits >= 16) {
            return;
        }
        const int shift = 16 - bits;
        const size_t samples = size_t{layout_.width} * (alpha ? 4 : 3);
        for (uint32_t y = 0; y < layout_.height; ++y) {
            uint8_t* p = plane + y * stride;
            for (size_t i = 0; i < samples; ++i, p += 2) {
                const uint32_t wide = ((uint32_t{p[0]} << 8 | p[1]) << shift) & 0xffff;
                p[0] = static_cast<uint8_t>(wide >> 8);
                p[1] = static_cast<uint8_t>(wide);
            }
        }
    }

    ImageFile file_;
    HeifFile heif_;
    std::unique_ptr<heif_image, ImageDeleter> image_;
};

} // namespace

namespace formats {

bool IsHeic(std::span<const uint8_t> head) {
    return HeifKindOf(head) == GraphicType::Heic;
}

bool IsAvif(std::span<const uint8_t> head) {
    return HeifKindOf(head) == GraphicType::Avif;
}

ImageInfo ProbeHeif(ImageFile& file, uint32_t) {
    const HeifFile heif(file);
    ImageInfo info;
    const GraphicType kind = HeifKindOf(file.head(kSignatureBytes));
    info.type = kind;
    info.columns = heif.width();
    info.rows = heif.height();
    info.bitsPerComponent = heif.bits();
    info.hasAlpha = heif.hasAlpha();
    info.bitsPerPixel = heif.bits() * (info.hasAlpha ? 4 : 3);
    info.compression = kind == GraphicType::Avif ? Compression::Av1 : Compression::Hevc;
    info.colorSpace = info.hasAlpha ? ColorSpace::RgbAlpha : ColorSpace::Rgb;
    info.hasIccProfile = IccProfileFits(heif.iccProfile(), 3);
    const jpeg::ExifFacts exif = heif.exif();
    info.xDpi = SaneDpi(exif.xDpi);
    info.yDpi = SaneDpi(exif.yDpi);
    return info;
}

std::optional<EncodedImage> PassThroughHeif(ImageFile&, const ImageInfo&, uint32_t) {
    return std::nullopt;
}

std::unique_ptr<PixelReader> OpenHeifPixels(const std::string& path, uint32_t) {
    return std::make_unique<HeifPixelReader>(path);
}

} // namespace formats

} // namespace nimbra::imaging
