/*
 * Plugs dav1d into libheif as a decoder plugin through a table of C callbacks. For each image
 * libheif creates a decoder, pushes the coded bytes, asks for the picture and frees the decoder.
 * Pushed bytes are only gathered; the decode call sends them to dav1d and copies the first picture
 * into a heif_image. The pixel limit travels through a thread-local value that the limit object
 * sets and the decoder's creation reads, so both must happen on the same thread.
 */
#include "HeifAv1Decoder.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <dav1d/dav1d.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>
#include <memory>

namespace nimbra::imaging::heif {

namespace {

// libheif's own plugins ask for at most 150; the largest value wins.
constexpr int kPriority = 1000;
// What libheif's dav1d plugin accepts: its largest image, 32768 × 32768.
constexpr uint64_t kLibheifFramePixels = uint64_t{32768} * 32768;

// Read only when a decoder is created, so a later change does not reach decoders that already
// exist.
thread_local uint64_t frameLimit = 0; // 0: kLibheifFramePixels

struct Decoder {
    Dav1dContext* context = nullptr;
    Dav1dData data = {}; // everything libheif pushed, decoded at once
};

heif_error Ok() {
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// The error carries the bare pointer, so the message must outlive the call; the callers here pass
// string literals.
heif_error Failed(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

const char* PluginName() {
    return "dav1d, frames held to the image's size";
}

int SupportsFormat(heif_compression_format format) {
    return format == heif_compression_AV1 ? kPriority : 0;
}

// The unique_ptr frees the state if dav1d cannot be opened; on success ownership passes to libheif
// until FreeDecoder.
heif_error NewDecoder(void** out) {
    auto decoder = std::make_unique<Decoder>();
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    const uint64_t limit = frameLimit != 0 ? frameLimit : kLibheifFramePixels;
    // dav1d takes an unsigned limit, where 0 would mean no limit; the value here is at least 1. A
    // limit of 5,000,000,000 is clamped to 4,294,967,295 instead of wrapping to a small number.
    settings.frame_size_limit = static_cast<unsigned>(std::min<uint64_t>(limit, UINT_MAX));
    settings.all_layers = 0;
    // A refused frame is reported as the image's error; dav1d would print it on stderr too.
    settings.logger.cookie = nullptr;
    settings.logger.callback = [](void*, const char*, va_list) {};
    // One frame of one image on the calling thread: images are prepared in parallel already.
    settings.n_threads = 1;
    // With a delay of one frame dav1d hands out a picture without waiting for frames that follow,
    // which a still image does not have.
    settings.max_frame_delay = 1;
    if (dav1d_open(&decoder->context, &settings) != 0) {
        return Failed("dav1d cannot be opened");
    }
    *out = decoder.release();
    return Ok();
}

void FreeDecoder(void* raw) {
    auto* decoder = static_cast<Decoder*>(raw);
    // A size of 0 means no buffer is held: nothing was pushed, or dav1d took it all.
    if (decoder != nullptr && decoder->data.sz != 0) {
        dav1d_data_unref(&decoder->data);
    }
    if (decoder != nullptr && decoder->context != nullptr) {
        dav1d_close(&decoder->context);
    }
    delete decoder;
}

// libheif pushes an item's configuration and data in one piece; a further piece is appended.
heif_error PushData(void* raw, const void* data, size_t size) {
    auto* decoder = static_cast<Decoder*>(raw);
    if (size == 0) {
        return Ok();
    }
    Dav1dData joined = {};
    // The joined buffer is allocated before the old one is let go, so a failed allocation leaves
    // the earlier pieces intact. With 100 bytes held and 20 pushed, it has 120 bytes and the new
    // piece starts at 100.
    uint8_t* target = dav1d_data_create(&joined, decoder->data.sz + size);
    if (target == nullptr) {
        return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory"};
    }
    if (decoder->data.sz != 0) {
        std::memcpy(target, decoder->data.data, decoder->data.sz);
        target += decoder->data.sz;
        dav1d_data_unref(&decoder->data);
    }
    std::memcpy(target, data, size);
    // The struct copy hands over the buffer's only reference, so `joined` must not be released
    // here.
    decoder->data = joined;
    return Ok();
}

void SetStrictDecoding(void*, int) {}

// Sends the data and takes the first picture dav1d shows.
bool FirstPicture(Decoder& decoder, Dav1dPicture& picture) {
    Dav1dData& data = decoder.data;
    if (data.sz == 0) {
        return false;
    }
    bool shown = false;
    for (;;) {
        // Remembered to detect a round in which dav1d took nothing; without that check the loop
        // could spin forever.
        const size_t left = data.sz;
        const int sent = left != 0 ? dav1d_send_data(decoder.context, &data) : 0;
        // EAGAIN only means that dav1d wants its pictures fetched before it takes more, so the
        // loop goes on to ask for one. Any other error ends the attempt.
        if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
            break;
        }
        const int got = dav1d_get_picture(decoder.context, &picture);
        if (got == 0) {
            shown = true;
            break;
        }
        // Nothing shown yet: go on while dav1d takes more of the data.
        if (got != DAV1D_ERR(EAGAIN) || data.sz == 0 || data.sz == left) {
            break;
        }
    }
    return shown; // what dav1d did not take is let go with the decoder
}

// Returns false for a layout outside these four, leaving `chroma` unset, so the caller must check
// the result first.
bool ChromaOf(Dav1dPixelLayout layout, heif_colorspace& colorspace, heif_chroma& chroma) {
    colorspace = heif_colorspace_YCbCr;
    switch (layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
        colorspace = heif_colorspace_monochrome;
        chroma = heif_chroma_monochrome;
        return true;
    case DAV1D_PIXEL_LAYOUT_I420:
        chroma = heif_chroma_420;
        return true;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        return true;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        return true;
    }
    return false;
}

// Copies the picture's planes into a heif_image, with the colour description its sequence
// header gives, as libheif's own plugin hands it on.
heif_error ToHeifImage(const Dav1dPicture& picture, heif_image** out) {
    heif_colorspace colorspace;
    heif_chroma chroma;
    if (!ChromaOf(picture.p.layout, colorspace, chroma)) {
        return Failed("unknown AV1 pixel layout");
    }
    heif_image* image = nullptr;
    heif_error error = heif_image_create(picture.p.w, picture.p.h, colorspace, chroma, &image);
    if (error.code != heif_error_Ok) {
        return error;
    }
    heif_color_profile_nclx nclx = {};
    // Both libraries use the standard's numeric code points for these fields, so a cast is enough.
    nclx.color_primaries = static_cast<heif_color_primaries>(picture.seq_hdr->pri);
    nclx.transfer_characteristics =
        static_cast<heif_transfer_characteristics>(picture.seq_hdr->trc);
    nclx.matrix_coefficients = static_cast<heif_matrix_coefficients>(picture.seq_hdr->mtrx);
    nclx.full_range_flag = picture.seq_hdr->color_range != 0 ? 1 : 0;
    heif_image_set_nclx_color_profile(image, &nclx);

    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int planes = chroma == heif_chroma_monochrome ? 1 : 3;
    const int horizontalShift = chroma == heif_chroma_444 ? 0 : 1;
    const int verticalShift = chroma == heif_chroma_420 ? 1 : 0;
    // Bits round up to whole bytes: 8 bits give 15 / 8 = 1 byte, 10 bits give 17 / 8 = 2.
    const size_t sampleBytes = (static_cast<size_t>(picture.p.bpc) + 7) / 8;
    for (int c = 0; c < planes; ++c) {
        // Chroma sizes round up so that an odd last column or row keeps its sample: a width of 5
        // in 4:2:0 gives (5 + 1) >> 1 = 3, in 4:4:4 it stays 5.
        const int width = c == 0 ? picture.p.w : (picture.p.w + horizontalShift) >> horizontalShift;
        const int height = c == 0 ? picture.p.h : (picture.p.h + verticalShift) >> verticalShift;
        error = heif_image_add_plane(image, channels[c], width, height, picture.p.bpc);
        if (error.code != heif_error_Ok) {
            heif_image_release(image);
            return error;
        }
        int stride = 0;
        uint8_t* target = heif_image_get_plane(image, channels[c], &stride);
        const auto* source = static_cast<const uint8_t*>(picture.data[c]);
        // dav1d keeps one stride for luma and one shared by both chroma planes.
        const ptrdiff_t sourceStride = picture.stride[c == 0 ? 0 : 1];
        // Copied row by row because the two strides may differ; padding after the visible samples
        // is left behind.
        for (int y = 0; y < height; ++y) {
            std::memcpy(target + static_cast<ptrdiff_t>(y) * stride, source + y * sourceStride,
                        static_cast<size_t>(width) * sampleBytes);
        }
    }
    *out = image;
    return Ok();
}

heif_error DecodeImage(void* raw, heif_image** out) {
    auto* decoder = static_cast<Decoder*>(raw);
    Dav1dPicture picture = {};
    if (!FirstPicture(*decoder, picture)) {
        return Failed("the AV1 data holds no picture that can be decoded");
    }
    const heif_error error = ToHeifImage(picture, out);
    // The planes have been copied by now, so the picture is released whether or not the conversion
    // succeeded.
    dav1d_picture_unref(&picture);
    return error;
}

// The entries are positional and must follow libheif's struct order; the first is the plugin API
// version. The table has static storage because libheif keeps using it after registration.
const heif_decoder_plugin kPlugin = {
    3,           PluginName, nullptr,     nullptr,           SupportsFormat, NewDecoder,
    FreeDecoder, PushData,   DecodeImage, SetStrictDecoding, "nimbra-dav1d",
};

} // namespace

void RegisterAv1Decoder() {
    // Initialisation of a local static runs once even when several threads arrive together.
    static const bool registered = [] {
        heif_register_decoder_plugin(&kPlugin);
        return true;
    }();
    (void)registered;
}

// The outer limit is saved before it is replaced, so limits nest: 500 inside 1000 applies until
// the inner object ends, then 1000 returns. A request for 0 becomes 1, since 0 would select the
// default.
Av1FrameLimit::Av1FrameLimit(uint64_t pixels) : previous_(frameLimit) {
    frameLimit = std::max<uint64_t>(pixels, 1);
}

// Must run on the constructing thread and in reverse order of construction, or a wrong limit is
// put back.
Av1FrameLimit::~Av1FrameLimit() {
    frameLimit = previous_;
}

} // namespace nimbra::imaging::heif
