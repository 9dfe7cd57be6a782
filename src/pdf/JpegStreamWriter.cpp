/*
 * Compresses pixel rows with libjpeg and passes the result to a Spool in chunks of up to 64 KiB.
 * The constructor checks the format, configures the compressor and starts it; addRow then takes
 * one row at a time from top to bottom, and finish must follow the last one. State is shared with
 * libjpeg's callbacks through client_data. When starting, writing or finishing fails, a callback
 * jumps back into the small wrapper that made the call, the wrapper returns false, and fail turns
 * the stored cause into an exception.
 */
#include "JpegStreamWriter.h"

#include "PtlException.h"

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace nimbra::pdf {

using imaging::ColorModel;

namespace {

constexpr size_t kOutputChunk = 1 << 16;

// The bytes libjpeg's coefficient buffer takes for an image: every 8 x 8 block of every
// component, each component padded to whole MCUs of 16 x 16 pixels at worst.
uint64_t CoefficientBytes(uint32_t width, uint32_t height, int components, bool subsampled) {
    // Widened to 64 bits before adding, and rounded up: 1000 pixels give 1015 / 16 = 63 MCUs.
    const uint64_t mcuColumns = (uint64_t{width} + 15) / 16;
    const uint64_t mcuRows = (uint64_t{height} + 15) / 16;
    const uint64_t fullBlocks = mcuColumns * 2 * mcuRows * 2;
    // Subsampled, each MCU has four luma blocks and one for each of two chroma components. For
    // 1000 x 1000 that is 15876 + 7938 = 23814 blocks of 128 bytes, about 3 MB.
    const uint64_t blocks =
        subsampled ? fullBlocks + 2 * mcuColumns * mcuRows : fullBlocks * uint64_t(components);
    return blocks * sizeof(JBLOCK);
}

} // namespace

// Must stay at one address, because cinfo points to errors, destination and this object itself.
// The unique_ptr in the writer ensures that.
struct JpegStreamWriter::State {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    // Set only when the spool threw; while it is empty, fail reports libjpeg's message instead.
    std::exception_ptr spoolFailure;
    Spool* out = nullptr;
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> inverted; // CMYK rows as Adobe stores them
    bool invert = false;
    size_t rowBytes = 0;

    static State* Of(j_compress_ptr cinfo) { return static_cast<State*>(cinfo->client_data); }

    // libjpeg requires that error_exit does not return. The jump target is valid only while the
    // wrapper that set it is still running.
    static void OnError(j_common_ptr common) {
        auto* state = Of(reinterpret_cast<j_compress_ptr>(common));
        (*common->err->format_message)(common, state->message);
        std::longjmp(state->jump, 1);
    }

    static void InitDestination(j_compress_ptr cinfo) {
        State* state = Of(cinfo);
        cinfo->dest->next_output_byte = state->buffer.data();
        cinfo->dest->free_in_buffer = state->buffer.size();
    }

    // Moves `size` bytes of the buffer to the spool. A spool failure is kept and ends the
    // encoding through libjpeg's error exit, since a C++ exception must not cross libjpeg.
    static void Flush(j_compress_ptr cinfo, size_t size) {
        State* state = Of(cinfo);
        try {
            state->out->write(state->buffer.data(), size);
        } catch (...) {
            state->spoolFailure = std::current_exception();
            std::snprintf(state->message, sizeof state->message, "temporary data failed");
            std::longjmp(state->jump, 1);
        }
    }

    static boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
        // libjpeg expects the whole buffer to be written here, whatever free_in_buffer says at
        // this moment.
        Flush(cinfo, Of(cinfo)->buffer.size());
        InitDestination(cinfo);
        return TRUE;
    }

    static void TermDestination(j_compress_ptr cinfo) {
        State* state = Of(cinfo);
        // Only the used part is left to write: with 65000 of 65536 bytes free, 536 bytes go out.
        Flush(cinfo, state->buffer.size() - cinfo->dest->free_in_buffer);
    }

    // Also runs when the constructor rejects the format before jpeg_create_compress; the zeroed
    // struct then has no memory manager and nothing is released.
    ~State() { jpeg_destroy_compress(&cinfo); }
};

namespace {

// libjpeg reports errors through error_exit, which jumps back into the frame that called it.
// These frames hold nothing with a destructor; each returns false when libjpeg failed.
bool StartCompress(jpeg_compress_struct* cinfo, jmp_buf& jump) {
    if (setjmp(jump)) {
        return false;
    }
    jpeg_start_compress(cinfo, TRUE);
    return true;
}

bool WriteScanline(jpeg_compress_struct* cinfo, jmp_buf& jump, JSAMPROW row) {
    if (setjmp(jump)) {
        return false;
    }
    jpeg_write_scanlines(cinfo, &row, 1);
    return true;
}

bool FinishCompress(jpeg_compress_struct* cinfo, jmp_buf& jump) {
    if (setjmp(jump)) {
        return false;
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

JpegStreamWriter::JpegStreamWriter(Spool& out, const Format& format)
    : state_(std::make_unique<State>()) {
    if (format.width == 0 || format.height == 0 || format.width > kMaxSide ||
        format.height > kMaxSide || format.quality < 1 || format.quality > 100 ||
        (format.model != ColorModel::Gray && format.model != ColorModel::Rgb &&
         format.model != ColorModel::Cmyk)) {
        throw PtlException(PtlException::BadParameter, "image cannot be stored as JPEG");
    }
    State& s = *state_;
    s.out = &out;
    s.buffer.resize(kOutputChunk);
    // The error manager comes first because jpeg_create_compress can already report errors. That
    // call clears the other fields except client_data, so the destination is attached after it.
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = State::OnError;
    jpeg_create_compress(&s.cinfo);
    s.cinfo.client_data = &s;
    s.destination.init_destination = State::InitDestination;
    s.destination.empty_output_buffer = State::EmptyOutputBuffer;
    s.destination.term_destination = State::TermDestination;
    s.cinfo.dest = &s.destination;

    const int components = format.model == ColorModel::Gray   ? 1
                           : format.model == ColorModel::Cmyk ? 4
                                                              : 3;
    s.cinfo.image_width = format.width;
    s.cinfo.image_height = format.height;
    s.cinfo.input_components = components;
    s.cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    s.invert = components == 4;
    s.rowBytes = size_t{format.width} * components;
    s.inverted.resize(s.invert ? s.rowBytes : 0);
    // Reads in_color_space, so that must be set before; it overwrites quality and sampling, so
    // those are set after.
    jpeg_set_defaults(&s.cinfo); // baseline, YCbCr for RGB, 4:2:0, JFIF or Adobe marker
    jpeg_set_quality(&s.cinfo, format.quality, TRUE);
    const bool subsampled = components == 3 && format.quality < 90;
    // The defaults give luma 2 x 2 and chroma 1 x 1. Lowering luma to 1 x 1 makes all three equal,
    // which is full chroma resolution.
    if (components == 3 && !subsampled) {
        s.cinfo.comp_info[0].h_samp_factor = 1;
        s.cinfo.comp_info[0].v_samp_factor = 1;
    }
    // A 4000 x 3000 RGB image at quality 80 needs 282000 blocks, about 36 MB, and so gets the
    // standard tables; 2000 x 2000 CMYK needs 32,000,000 bytes and is still optimised.
    optimised_ = CoefficientBytes(format.width, format.height, components, subsampled) <=
                 kMaxCoefficientBytes;
    s.cinfo.optimize_coding = optimised_ ? TRUE : FALSE;
    s.cinfo.dct_method = JDCT_ISLOW;
    if (!StartCompress(&s.cinfo, s.jump)) {
        fail();
    }
}

JpegStreamWriter::~JpegStreamWriter() = default;

void JpegStreamWriter::addRow(const uint8_t* row) {
    State& s = *state_;
    const uint8_t* samples = row;
    if (s.invert) {
        for (size_t i = 0; i < s.rowBytes; ++i) {
            s.inverted[i] = static_cast<uint8_t>(255 - row[i]);
        }
        samples = s.inverted.data();
    }
    // libjpeg's row type is not const, but the compressor only reads the samples.
    if (!WriteScanline(&s.cinfo, s.jump, const_cast<JSAMPROW>(samples))) {
        fail();
    }
}

void JpegStreamWriter::finish() {
    State& s = *state_;
    // libjpeg reports an error here if fewer rows than the image height were added. With optimised
    // tables the entropy-coded data is written only now, so a spool failure may first appear here.
    if (!FinishCompress(&s.cinfo, s.jump)) {
        fail();
    }
}

void JpegStreamWriter::fail() const {
    // Checked first so that the spool's own exception reaches the caller with its type intact.
    if (state_->spoolFailure) {
        std::rethrow_exception(state_->spoolFailure);
    }
    throw PtlException(PtlException::CannotWriteOutput,
                       std::string("JPEG encoding: ") + state_->message);
}

} // namespace nimbra::pdf
