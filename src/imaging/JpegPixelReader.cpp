#include "Formats.h"
#include "JpegMarkers.h"
#include "Probe.h"
#include "PtlException.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace nimbra::imaging::formats {

namespace {

// More scans than any encoder writes; a file with more is built to make decoding crawl.
constexpr int kMaxScans = 1000;

struct JpegErrorState {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code;
    bool endedEarly;
};

void OnJpegError(j_common_ptr cinfo) {
    auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
    state->code = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, state->message);
    std::longjmp(state->jump, 1);
}

void OnJpegMessage(j_common_ptr cinfo, int level) {
    auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        state->endedEarly = true;
    }
}

void OnJpegProgress(j_common_ptr cinfo) {
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        auto* state = reinterpret_cast<JpegErrorState*>(cinfo->err);
        std::snprintf(state->message, sizeof state->message, "too many scans");
        state->code = -1;
        std::longjmp(state->jump, 1);
    }
}

// libjpeg reports errors through error_exit, which jumps back here. These frames hold nothing
// with a destructor, so the jump skips no C++ cleanup; each returns false when libjpeg failed.
bool ReadJpegHeaderInto(j_decompress_ptr cinfo, JpegErrorState* state) {
    if (setjmp(state->jump)) {
        return false;
    }
    jpeg_read_header(cinfo, TRUE);
    return true;
}

bool StartJpegDecompress(j_decompress_ptr cinfo, JpegErrorState* state) {
    if (setjmp(state->jump)) {
        return false;
    }
    jpeg_start_decompress(cinfo);
    return true;
}

bool ReadJpegScanline(j_decompress_ptr cinfo, JpegErrorState* state, JSAMPROW row) {
    if (setjmp(state->jump)) {
        return false;
    }
    return jpeg_read_scanlines(cinfo, &row, 1) == 1;
}

bool IsUnsupportedKind(int code) {
    return code == JERR_BAD_PRECISION || code == JERR_ARITH_NOTIMPL || code == JERR_NOT_COMPILED ||
           code == JERR_SOF_UNSUPPORTED || code == JERR_CONVERSION_NOTIMPL ||
           code == JERR_BAD_J_COLORSPACE || code == JERR_NOTIMPL;
}

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// The bytes of the coefficient buffer libjpeg allocates for a multi-scan image: every block of
// every component, each component padded to whole MCUs.
uint64_t CoefficientBufferBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& component = cinfo.comp_info[i];
        bytes += RoundUp(component.width_in_blocks, component.h_samp_factor) *
                 RoundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

// The decompressor, destroyed whatever happens after it was created.
struct JpegDecompressor {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    JpegDecompressor() = default;
    JpegDecompressor(const JpegDecompressor&) = delete;
    JpegDecompressor& operator=(const JpegDecompressor&) = delete;
    ~JpegDecompressor() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
};

class JpegPixelReader final : public PixelReader {
public:
    // `scaleDenominator` 1, 2, 4 or 8 has libjpeg decode at that fraction of the size, which
    // skips most of the inverse DCT: the rows are then of the reduced size.
    explicit JpegPixelReader(const std::string& path, int scaleDenominator = 1) : file_(path) {
        const jpeg::JpegHeader header = jpeg::ReadJpegHeader(file_, true);
        layout_.orientation = header.orientation;
        if (header.components != 1 && header.components != 3 && header.components != 4) {
            ThrowImageError(PtlException::UnsupportedImage, path,
                            "JPEG with " + std::to_string(header.components) + " components");
        }

        cinfo_.err = jpeg_std_error(&error_.manager);
        error_.manager.error_exit = OnJpegError;
        error_.manager.emit_message = OnJpegMessage;
        progress_.progress_monitor = OnJpegProgress;
        jpeg_create_decompress(&cinfo_);
        decompressor_.created = true;
        cinfo_.progress = &progress_;
        jpeg_stdio_src(&cinfo_, file_.stream());
        if (!ReadJpegHeaderInto(&cinfo_, &error_)) {
            fail();
        }
        switch (cinfo_.num_components) {
        case 1:
            cinfo_.out_color_space = JCS_GRAYSCALE;
            layout_.model = ColorModel::Gray;
            break;
        case 3:
            cinfo_.out_color_space = JCS_RGB;
            layout_.model = ColorModel::Rgb;
            break;
        default:
            cinfo_.out_color_space = JCS_CMYK;
            layout_.model = ColorModel::Cmyk;
            invert_ = cinfo_.saw_Adobe_marker != 0;
        }
        layout_.width = cinfo_.image_width;
        layout_.height = cinfo_.image_height;
        layout_.bitsPerComponent = 8;
        CheckImageSize(path, layout_.width, layout_.height);
        if (jpeg_has_multiple_scans(&cinfo_)) {
            // libjpeg holds the coefficients of the whole image until the last scan, and zeroes
            // them before reading any: a few hundred bytes claiming a large image would take all
            // of it. A whole Huffman-coded file spends at least a bit on each block of 128 bytes
            // of coefficients, so it always passes; only an arithmetic-coded blank page could
            // code to less.
            const uint64_t coefficientBytes = CoefficientBufferBytes(cinfo_);
            CheckWholeImageBytes(path, coefficientBytes);
            CheckBuffersAgainstData(path, coefficientBytes, file_.size(), "progressive JPEG image");
        }
        if (IccProfileFits(header.iccProfile, cinfo_.num_components)) {
            layout_.iccProfile = header.iccProfile;
        }
        cinfo_.scale_num = 1;
        cinfo_.scale_denom = static_cast<unsigned>(scaleDenominator);
        if (!StartJpegDecompress(&cinfo_, &error_)) {
            fail();
        }
        layout_.width = cinfo_.output_width;
        layout_.height = cinfo_.output_height;
    }

    void readRow(uint8_t* color, uint8_t*) override {
        if (cinfo_.output_scanline >= cinfo_.output_height) {
            ThrowImageError(PtlException::CorruptImage, file_.path(), "read past the last row");
        }
        if (!ReadJpegScanline(&cinfo_, &error_, color)) {
            fail();
        }
        if (error_.endedEarly) {
            ThrowImageError(PtlException::CorruptImage, file_.path(),
                            "damaged JPEG: the image data ends early");
        }
        if (invert_) {
            const size_t bytes = layout_.colorRowBytes();
            for (size_t i = 0; i < bytes; ++i) {
                color[i] = static_cast<uint8_t>(255 - color[i]);
            }
        }
    }

private:
    [[noreturn]] void fail() const {
        const bool unsupported = IsUnsupportedKind(error_.code);
        ThrowImageError(
            unsupported ? PtlException::UnsupportedImage : PtlException::CorruptImage, file_.path(),
            std::string(unsupported ? "unsupported JPEG: " : "damaged JPEG: ") + error_.message);
    }

    ImageFile file_;
    JpegErrorState error_{};
    jpeg_progress_mgr progress_{};
    JpegDecompressor decompressor_;
    jpeg_decompress_struct& cinfo_ = decompressor_.cinfo;
    bool invert_ = false;
};

} // namespace

std::unique_ptr<PixelReader> OpenJpegPixels(const std::string& path, uint32_t) {
    return std::make_unique<JpegPixelReader>(path);
}

std::unique_ptr<PixelReader> OpenJpegPixelsScaled(const std::string& path, int denominator) {
    return std::make_unique<JpegPixelReader>(path, denominator);
}

} // namespace nimbra::imaging::formats
