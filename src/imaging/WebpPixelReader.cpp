// WebP pixels, decoded whole by libwebp as dwebp decodes them: RGB, or RGBA when the image has
// alpha (not premultiplied, which is what a PDF soft mask expects). An animation gives its
// first frame as libwebp's animation decoder composes it on the canvas. The EXIF orientation is
// recorded in the layout, not applied to the rows.

#include "Formats.h"
#include "InterleavedRows.h"
#include "Limits.h"
#include "Probe.h"
#include "PtlException.h"
#include "WebpHeader.h"

#include <memory>
#include <webp/decode.h>
#include <webp/demux.h>

namespace nimbra::imaging::formats {

namespace {

// Lets unique_ptr release the C handle, also when the constructor throws after the decoder was
// created.
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// All the work happens in the constructor: limits are checked, the file is loaded, the layout is
// filled, then one of two decoders runs. The rows handed to the base class point into pixels_ for
// a still image and into the decoder's own canvas for an animation, so those members must stay
// untouched afterwards.
class WebpPixelReader final : public InterleavedRows {
public:
    explicit WebpPixelReader(const std::string& path) : InterleavedRows(path), file_(path) {
        const WebpHeader header = ReadWebpHeader(file_);
        CheckImageSize(path, header.width, header.height);
        // The animation decoder keeps two canvases; a still image needs one.
        const uint64_t canvas = uint64_t{header.width} * header.height * 4;
        const uint64_t decoding = header.animated ? canvas * 2 : canvas;
        // The file size counts as well, because the whole file sits in memory during decoding. A
        // 4000 x 3000 still needs 48,000,000 bytes plus the file, an animation 96,000,000 plus the
        // file. Both checks come before the first large allocation.
        CheckWholeImageBytes(path, decoding + file_.size());
        CheckBuffersAgainstData(path, decoding, file_.size(), "image");
        data_.resize(file_.size());
        file_.readExactly(0, data_.data(), data_.size());

        layout_.width = header.width;
        layout_.height = header.height;
        layout_.model = ColorModel::Rgb;
        layout_.bitsPerComponent = 8;
        if (IccProfileFits(header.iccProfile, 3)) {
            layout_.iccProfile = header.iccProfile;
        }
        if (!header.exif.empty()) {
            layout_.orientation = ReadWebpExif(header.exif).orientation;
        }
        // Both paths read data_ and compare against the layout's width and height, so those must
        // be set by now.
        if (header.animated) {
            decodeFirstFrame();
        } else {
            decodeStill(header.hasAlpha);
        }
    }

private:
    [[noreturn]] void corrupt(const std::string& reason) const {
        ThrowImageError(PtlException::CorruptImage, file_.path(), reason);
    }

    void decodeStill(bool hasAlpha) {
        WebPDecoderConfig config;
        if (WebPInitDecoderConfig(&config) == 0) {
            corrupt("libwebp does not match its headers");
        }
        // Fills config.input, and has to follow the initialisation, which resets the whole
        // structure.
        if (WebPGetFeatures(data_.data(), data_.size(), &config.input) != VP8_STATUS_OK) {
            corrupt("the WebP header cannot be read");
        }
        // The output buffer is sized from the layout, so libwebp must agree on the size before it
        // writes there.
        if (static_cast<uint32_t>(config.input.width) != layout_.width ||
            static_cast<uint32_t>(config.input.height) != layout_.height) {
            corrupt("the image and the canvas differ in size");
        }
        // Either source is enough: alpha found only in the bitstream still gets a fourth byte per
        // pixel.
        const bool alpha = hasAlpha || config.input.has_alpha != 0;
        const size_t pixelBytes = alpha ? 4 : 3;
        const size_t stride = layout_.width * pixelBytes;
        pixels_.resize(stride * layout_.height);
        config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
        // libwebp writes straight into pixels_ and does not own it. For 640 x 480 with alpha the
        // stride is 2560 and the buffer 1,228,800 bytes.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = pixels_.data();
        config.output.u.RGBA.stride = static_cast<int>(stride);
        config.output.u.RGBA.size = pixels_.size();
        const VP8StatusCode status = WebPDecode(data_.data(), data_.size(), &config);
        // Runs before the status test because corrupt() throws. The external pixels are left
        // alone.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) {
            corrupt(status == VP8_STATUS_NOT_ENOUGH_DATA ? "the image data ends early"
                                                         : "the image data is damaged");
        }
        // Swapping with an empty vector gives the memory back, where clear() would keep the
        // capacity. The decoded rows no longer need the file bytes.
        std::vector<uint8_t>().swap(data_);
        layout_.alphaBits = alpha ? 8 : 0;
        setRows(pixels_.data(), stride, alpha);
    }

    void decodeFirstFrame() {
        WebPAnimDecoderOptions options;
        if (WebPAnimDecoderOptionsInit(&options) == 0) {
            corrupt("libwebp does not match its headers");
        }
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        // Only a view of data_, which the decoder keeps using, so unlike the still path this one
        // must not release the vector.
        const WebPData data{data_.data(), data_.size()};
        decoder_.reset(WebPAnimDecoderNew(&data, &options));
        if (!decoder_) {
            corrupt("the animation cannot be read");
        }
        WebPAnimInfo info;
        if (WebPAnimDecoderGetInfo(decoder_.get(), &info) == 0 ||
            info.canvas_width != layout_.width || info.canvas_height != layout_.height) {
            corrupt("the animation's canvas cannot be read");
        }
        uint8_t* canvas = nullptr;
        int timestamp = 0;
        // The canvas belongs to the decoder and is overwritten by the next frame, so no further
        // frame may be fetched while the rows are in use.
        if (WebPAnimDecoderGetNext(decoder_.get(), &canvas, &timestamp) == 0 || canvas == nullptr) {
            corrupt("the first frame is damaged");
        }
        layout_.bitsPerComponent = 8;
        layout_.alphaBits = 8;
        setRows(canvas, size_t{layout_.width} * 4, true);
        // Only the layout changes for an opaque frame; the buffer keeps its four bytes per pixel.
        if (alphaIsOpaque()) {
            layout_.alphaBits = 0; // the soft mask would change nothing
        }
    }

    ImageFile file_;
    std::vector<uint8_t> data_; // the file; the animation decoder reads from it until the end
    // Stays empty for an animation.
    std::vector<uint8_t> pixels_;
    // Declared after data_ so that it is destroyed first, while the bytes it refers to still
    // exist.
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder_;
};

} // namespace

// Decoding is complete on return, so a damaged file throws here and not while rows are read. The
// page argument is ignored.
std::unique_ptr<PixelReader> OpenWebpPixels(const std::string& path, uint32_t) {
    return std::make_unique<WebpPixelReader>(path);
}

} // namespace nimbra::imaging::formats
