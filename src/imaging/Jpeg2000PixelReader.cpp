#include "Formats.h"
#include "Jpeg2000Boxes.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <openjpeg.h>

namespace nimbra::imaging::formats {

namespace {

struct StreamState {
    ImageFile* file;
    uint64_t offset;
};

OPJ_SIZE_T ReadStream(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* state = static_cast<StreamState*>(user);
    const size_t n = state->file->readAt(state->offset, buffer, count);
    state->offset += n;
    return n == 0 ? static_cast<OPJ_SIZE_T>(-1) : n;
}

OPJ_OFF_T SkipStream(OPJ_OFF_T count, void* user) {
    auto* state = static_cast<StreamState*>(user);
    const int64_t target = static_cast<int64_t>(state->offset) + count;
    if (target < 0 || static_cast<uint64_t>(target) > state->file->size()) {
        return -1;
    }
    state->offset = static_cast<uint64_t>(target);
    return count;
}

OPJ_BOOL SeekStream(OPJ_OFF_T position, void* user) {
    auto* state = static_cast<StreamState*>(user);
    if (position < 0 || static_cast<uint64_t>(position) > state->file->size()) {
        return OPJ_FALSE;
    }
    state->offset = static_cast<uint64_t>(position);
    return OPJ_TRUE;
}

void KeepMessage(const char* message, void* user) {
    auto* last = static_cast<std::string*>(user);
    *last = message;
    while (!last->empty() && last->back() == '\n') {
        last->pop_back();
    }
}

void IgnoreMessage(const char*, void*) {}

// OpenJPEG's objects, released in reverse order of creation.
struct OpenJpegHandles {
    opj_stream_t* stream = nullptr;
    opj_codec_t* codec = nullptr;
    opj_image_t* image = nullptr;
    OpenJpegHandles() = default;
    OpenJpegHandles(const OpenJpegHandles&) = delete;
    OpenJpegHandles& operator=(const OpenJpegHandles&) = delete;
    ~OpenJpegHandles() {
        if (image != nullptr) {
            opj_image_destroy(image);
        }
        if (codec != nullptr) {
            opj_destroy_codec(codec);
        }
        if (stream != nullptr) {
            opj_stream_destroy(stream);
        }
    }
};

// Besides the samples, OpenJPEG keeps the coding parameters of every tile and tile-component,
// allocated as it reads the header: about 9 KiB a tile and 1 KiB a tile-component in OpenJPEG
// 2.5, so 146 bytes claiming 15,000 small tiles took 180 MB before a sample was decoded. A tile
// takes at least 14 bytes of a whole codestream (its SOT and SOD markers).
constexpr uint64_t kDecoderBytesPerTile = 10 << 10;
constexpr uint64_t kDecoderBytesPerTileComponent = 2 << 10;

// What decoding `header`'s image takes: 32 bits a sample and the per-tile parameters.
uint64_t DecoderBytes(const jpeg2000::CodestreamSize& size) {
    const uint64_t components = size.components.size();
    return uint64_t{size.width} * size.height * components * 4 +
           size.tileCount * (kDecoderBytesPerTile + components * kDecoderBytesPerTileComponent);
}

// The whole image through OpenJPEG, which decodes nothing smaller than a tile and keeps 32 bits
// per sample: refused above the whole-image limit, or beyond what its data can fill, before it
// is decoded.
class Jpeg2000PixelReader final : public PixelReader {
public:
    // `reduce` > 0 decodes only the resolution levels down to 1 / 2^reduce of the size (as far
    // as the codestream has levels): the rows are then of the reduced size.
    explicit Jpeg2000PixelReader(const std::string& path, int reduce = 0)
        : file_(path), state_{&file_, 0} {
        const jpeg2000::Jpeg2000Header header = jpeg2000::ReadJpeg2000Header(file_);
        CheckImageSize(path, header.size.width, header.size.height);
        const uint64_t decodedBytes = DecoderBytes(header.size);
        CheckWholeImageBytes(path, decodedBytes);
        // An image is decoded whole, so a few hundred bytes claiming a large one would take its
        // whole size; a blank image that compresses further is passed through, not decoded.
        CheckBuffersAgainstData(path, decodedBytes, file_.size(), "JPEG 2000 image");

        handles_.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
        handles_.codec = opj_create_decompress(header.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        if (handles_.stream == nullptr || handles_.codec == nullptr) {
            ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
        }
        opj_stream_set_user_data(handles_.stream, &state_, nullptr);
        opj_stream_set_user_data_length(handles_.stream, file_.size());
        opj_stream_set_read_function(handles_.stream, ReadStream);
        opj_stream_set_skip_function(handles_.stream, SkipStream);
        opj_stream_set_seek_function(handles_.stream, SeekStream);
        opj_set_error_handler(handles_.codec, KeepMessage, &lastError_);
        opj_set_warning_handler(handles_.codec, IgnoreMessage, nullptr);
        opj_set_info_handler(handles_.codec, IgnoreMessage, nullptr);

        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (!opj_setup_decoder(handles_.codec, &parameters) ||
            !opj_read_header(handles_.stream, handles_.codec, &handles_.image) ||
            handles_.image == nullptr) {
            fail();
        }
        checkDecodedSize();
        if (reduce > 0) {
            reduce_ = ApplicableReduction(handles_.codec, reduce);
            if (reduce_ > 0 && !opj_set_decoded_resolution_factor(
                                   handles_.codec, static_cast<OPJ_UINT32>(reduce_))) {
                reduce_ = 0;
            }
        }
        if (!opj_decode(handles_.codec, handles_.stream, handles_.image) ||
            !opj_end_decompress(handles_.codec, handles_.stream)) {
            fail();
        }
        describe();
    }

    void readRow(uint8_t* color, uint8_t* alpha) override {
        if (nextRow_ >= layout_.height) {
            ThrowImageError(PtlException::CorruptImage, file_.path(), "read past the last row");
        }
        const int bits = layout_.bitsPerComponent;
        size_t colorBit = 0;
        size_t alphaBit = 0;
        for (uint32_t x = 0; x < layout_.width; ++x) {
            for (size_t c = 0; c < colorComponents_.size(); ++c) {
                put(color, colorBit, bits, sampleAt(colorComponents_[c], x, nextRow_, bits));
            }
            if (alphaComponent_ != nullptr) {
                put(alpha, alphaBit, layout_.alphaBits,
                    sampleAt(alphaComponent_, x, nextRow_, layout_.alphaBits));
            }
        }
        if (sycc_) {
            toRgb(color);
        }
        ++nextRow_;
    }

private:
    [[noreturn]] void fail() const {
        ThrowImageError(PtlException::CorruptImage, file_.path(),
                        "damaged JPEG 2000: " +
                            (lastError_.empty() ? std::string("cannot decode") : lastError_));
    }

    void checkDecodedSize() const {
        const opj_image_t* image = handles_.image;
        CheckImageSize(file_.path(), image->x1 - image->x0, image->y1 - image->y0);
        if (image->numcomps == 0) {
            fail();
        }
    }

    // The reduction the codestream allows: no more than it has resolution levels below the full
    // size, in every component.
    static int ApplicableReduction(opj_codec_t* codec, int wanted) {
        opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
        if (info == nullptr) {
            return 0;
        }
        int levels = wanted;
        for (OPJ_UINT32 i = 0; i < info->nbcomps; ++i) {
            levels = std::min(
                levels,
                static_cast<int>(info->m_default_tile_info.tccp_info[i].numresolutions) - 1);
        }
        opj_destroy_cstr_info(&info);
        return std::max(levels, 0);
    }

    void describe() {
        opj_image_t* image = handles_.image;
        layout_.width = ReducedSide(image->x1 - image->x0);
        layout_.height = ReducedSide(image->y1 - image->y0);
        for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
            const opj_image_comp_t& comp = image->comps[i];
            if (comp.data == nullptr || comp.w == 0 || comp.h == 0 || comp.dx == 0 ||
                comp.dy == 0 || comp.prec == 0 || comp.prec > 31) {
                fail();
            }
        }
        // Which components carry colour and which alpha.
        std::vector<const opj_image_comp_t*> colour;
        for (OPJ_UINT32 i = 0; i < image->numcomps; ++i) {
            if (image->comps[i].alpha != 0 && alphaComponent_ == nullptr) {
                alphaComponent_ = &image->comps[i];
            } else {
                colour.push_back(&image->comps[i]);
            }
        }
        const bool cmyk = image->color_space == OPJ_CLRSPC_CMYK && colour.size() >= 4;
        if (cmyk) {
            colour.resize(4);
            layout_.model = ColorModel::Cmyk;
        } else if (colour.size() >= 3) {
            if (colour.size() >= 4 && alphaComponent_ == nullptr) {
                alphaComponent_ = colour[3]; // a fourth component beside RGB is taken as alpha
            }
            colour.resize(3);
            layout_.model = ColorModel::Rgb;
            sycc_ = image->color_space == OPJ_CLRSPC_SYCC;
        } else {
            if (colour.size() == 2 && alphaComponent_ == nullptr) {
                alphaComponent_ = colour[1];
            }
            colour.resize(1);
            layout_.model = ColorModel::Gray;
        }
        colorComponents_ = colour;
        layout_.bitsPerComponent = PdfDepth(colour.front()->prec);
        for (const opj_image_comp_t* comp : colour) {
            layout_.bitsPerComponent = std::max(layout_.bitsPerComponent, PdfDepth(comp->prec));
        }
        if (sycc_) {
            layout_.bitsPerComponent = 8;
        }
        if (alphaComponent_ != nullptr) {
            layout_.alphaBits = alphaComponent_->prec > 8 ? 16 : 8;
        }
        if (image->icc_profile_buf != nullptr && image->icc_profile_len > 0) {
            std::vector<uint8_t> icc(image->icc_profile_buf,
                                     image->icc_profile_buf + image->icc_profile_len);
            if (IccProfileFits(icc, layout_.components())) {
                layout_.iccProfile = std::move(icc);
            }
        }
    }

    // The depth PDF stores a component of `precision` bits in: the same where PDF has it,
    // otherwise the next larger of 8 and 16 (values scaled to the full range).
    static int PdfDepth(OPJ_UINT32 precision) {
        if (precision == 1 || precision == 2 || precision == 4 || precision == 8 ||
            precision == 16) {
            return static_cast<int>(precision);
        }
        return precision < 8 ? 8 : 16;
    }

    uint32_t ReducedSide(uint32_t side) const {
        return static_cast<uint32_t>((uint64_t{side} + (uint64_t{1} << reduce_) - 1) >> reduce_);
    }

    uint32_t sampleAt(const opj_image_comp_t* comp, uint32_t x, uint32_t y, int bits) const {
        // Subsampled components: the sample whose area covers the pixel.
        const opj_image_t* image = handles_.image;
        const uint64_t gridX = uint64_t{image->x0} + (uint64_t{x} << reduce_);
        const uint64_t gridY = uint64_t{image->y0} + (uint64_t{y} << reduce_);
        const uint64_t cx0 = (uint64_t{image->x0} + comp->dx - 1) / comp->dx;
        const uint64_t cy0 = (uint64_t{image->y0} + comp->dy - 1) / comp->dy;
        uint64_t cx = gridX / comp->dx;
        uint64_t cy = gridY / comp->dy;
        cx = std::min<uint64_t>((cx > cx0 ? cx - cx0 : 0) >> reduce_, comp->w - 1);
        cy = std::min<uint64_t>((cy > cy0 ? cy - cy0 : 0) >> reduce_, comp->h - 1);
        int64_t value = comp->data[cy * comp->w + cx];
        if (comp->sgnd) {
            value += int64_t{1} << (comp->prec - 1);
        }
        const int64_t maximum = (int64_t{1} << comp->prec) - 1;
        value = std::clamp<int64_t>(value, 0, maximum);
        if (static_cast<int>(comp->prec) == bits) {
            return static_cast<uint32_t>(value);
        }
        const int64_t target = (int64_t{1} << bits) - 1;
        return static_cast<uint32_t>((value * target + maximum / 2) / maximum);
    }

    static void put(uint8_t* row, size_t& bit, int bits, uint32_t value) {
        if (bits == 8) {
            row[bit / 8] = static_cast<uint8_t>(value);
        } else if (bits == 16) {
            row[bit / 8] = static_cast<uint8_t>(value >> 8);
            row[bit / 8 + 1] = static_cast<uint8_t>(value);
        } else {
            const int shift = 8 - bits - static_cast<int>(bit % 8);
            if (bit % 8 == 0) {
                row[bit / 8] = 0;
            }
            row[bit / 8] |= static_cast<uint8_t>(value << shift);
        }
        bit += static_cast<size_t>(bits);
    }

    // sYCC to sRGB (8 bits), as JPEG 2000 readers show it.
    void toRgb(uint8_t* row) const {
        for (uint32_t x = 0; x < layout_.width; ++x) {
            uint8_t* p = row + 3 * size_t{x};
            const double y = p[0];
            const double cb = p[1] - 128.0;
            const double cr = p[2] - 128.0;
            const auto clamp = [](double v) {
                return static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
            };
            p[0] = clamp(y + 1.402 * cr);
            p[1] = clamp(y - 0.344136 * cb - 0.714136 * cr);
            p[2] = clamp(y + 1.772 * cb);
        }
    }

    ImageFile file_;
    StreamState state_;
    std::string lastError_;
    OpenJpegHandles handles_;
    std::vector<const opj_image_comp_t*> colorComponents_;
    const opj_image_comp_t* alphaComponent_ = nullptr;
    bool sycc_ = false;
    uint32_t nextRow_ = 0;
    int reduce_ = 0;
};

} // namespace

std::unique_ptr<PixelReader> OpenJpeg2000Pixels(const std::string& path, uint32_t) {
    return std::make_unique<Jpeg2000PixelReader>(path);
}

std::unique_ptr<PixelReader> OpenJpeg2000PixelsReduced(const std::string& path, int reduce) {
    return std::make_unique<Jpeg2000PixelReader>(path, reduce);
}

} // namespace nimbra::imaging::formats
