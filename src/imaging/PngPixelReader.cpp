/*
 * Decodes a PNG through libpng into rows of colour samples and, where there is transparency,
 * separate rows of alpha. The constructor checks the chunk structure, lets libpng read the header
 * and fills the layout that readRow relies on. Plain images are then decoded one row per call,
 * while interlaced ones are decoded whole at construction and handed out from memory. libpng's
 * errors travel by longjmp to small wrapper functions that return false, and the reader turns that
 * into a CorruptImage exception with the saved message.
 */
#include "Formats.h"
#include "JpegExif.h"
#include "Limits.h"
#include "PngChunks.h"
#include "PngIcc.h"
#include "Probe.h"
#include "PtlException.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace nimbra::imaging::formats {

namespace {

constexpr uint64_t kMaxDeflateRatio = 1032;

struct PngErrorState {
    char message[200] = "";
};

// libpng requires that an error handler does not return, so this one jumps back to the latest
// setjmp. The message is copied into a fixed buffer first, cut to 199 characters if longer, so
// that fail() can still quote it after the jump.
void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors with longjmp. These frames hold nothing with a destructor, so the jump
// skips no C++ cleanup; each returns false when libpng failed, and the caller throws.
bool ReadPngInfo(png_structp png, png_infop info) {
    // The jump target is valid only while the function that called setjmp is still running, so
    // each wrapper has to set it anew before calling libpng.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    return true;
}

bool ReadPngRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_row(png, row, nullptr);
    return true;
}

bool ReadPngImage(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    // Makes libpng go through all the interlace passes and merge them into complete rows.
    png_set_interlace_handling(png);
    png_read_image(png, rows);
    return true;
}

// One sample of `depth` bits at index `x` of a packed row, most significant bits first.
uint32_t SampleAt(const uint8_t* row, size_t x, int depth) {
    switch (depth) {
    case 8:
        return row[x];
    case 16:
        return (uint32_t{row[2 * x]} << 8) | row[2 * x + 1];
    default: {
        // Depths here are 1, 2 or 4, so a sample never crosses a byte border. For depth 2 and x =
        // 5, bit is 10: the sample lies in row[1], shifted down by 8 - 2 - 2 = 4 and masked with
        // 3.
        const size_t bit = x * static_cast<size_t>(depth);
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        return (row[bit / 8] >> shift) & ((1u << depth) - 1);
    }
    }
}

// The libpng read and info structures, released together.
struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngHandles() = default;
    PngHandles(const PngHandles&) = delete;
    PngHandles& operator=(const PngHandles&) = delete;
    // info is still null when only the first of the two structures could be created. As a member,
    // this also cleans up when the reader's constructor throws, in which case the reader's own
    // destructor does not run.
    ~PngHandles() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
    }
};

class PngPixelReader final : public PixelReader {
public:
    explicit PngPixelReader(const std::string& path) : file_(path) {
        handles_.png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
        if (handles_.png == nullptr ||
            (handles_.info = png_create_info_struct(handles_.png)) == nullptr) {
            ThrowImageError(PtlException::OutOfMemory, path, "out of memory");
        }
        // libpng reads the chunks before the image data whole (EXIF, ICC profiles, texts),
        // allocating what their length claims: a few bytes claiming gigabytes are refused here,
        // where a chunk that runs past the end of the file is found without reading it.
        png::ReadPngStructure(file_, false);
        png_init_io(handles_.png, file_.stream());
        png_set_user_limits(handles_.png, kMaxDimension, kMaxDimension);
        if (!ReadPngInfo(handles_.png, handles_.info)) {
            fail();
        }
        // Must follow the header read and come before the buffers are sized, as it sets
        // sourceRowBytes_ and the layout.
        describe();
        // The rows of an interlaced image are complete only after the last pass, so they cannot be
        // delivered one at a time.
        if (png_get_interlace_type(handles_.png, handles_.info) != PNG_INTERLACE_NONE) {
            readWholeImage();
        } else {
            row_.resize(sourceRowBytes_);
        }
    }

    // Rows come strictly from top to bottom. `color` must hold colorRowBytes() bytes, and `alpha`
    // is written only when the layout has alpha bits, so it may be null otherwise.
    void readRow(uint8_t* color, uint8_t* alpha) override {
        if (nextRow_ >= layout_.height) {
            ThrowImageError(PtlException::CorruptImage, file_.path(), "read past the last row");
        }
        const uint8_t* source = nullptr;
        // An empty whole_ marks an image that is not interlaced: describe() refuses images without
        // pixels, so a decoded whole image is never empty.
        if (whole_.empty()) {
            if (!ReadPngRow(handles_.png, row_.data())) {
                fail();
            }
            source = row_.data();
        } else {
            source = whole_.data() + size_t{nextRow_} * sourceRowBytes_;
        }
        ++nextRow_;
        // These rows hold colour samples or indices alone and are copied as they are; any alpha
        // has to be worked out from tRNS.
        if (channels_ == 1 || colorType_ == png::Rgb) {
            std::memcpy(color, source, layout_.colorRowBytes());
            if (layout_.alphaBits != 0) {
                transparencyToAlpha(source, alpha);
            }
        } else {
            splitAlpha(source, color, alpha);
        }
    }

private:
    [[noreturn]] void fail() const {
        ThrowImageError(PtlException::CorruptImage, file_.path(),
                        std::string("damaged PNG: ") + error_.message);
    }

    void describe() {
        png_structp png = handles_.png;
        png_infop info = handles_.info;
        depth_ = png_get_bit_depth(png, info);
        colorType_ = png_get_color_type(png, info);
        channels_ = png_get_channels(png, info);
        // No libpng conversion is asked for, so rows keep the file's depth and packing, with
        // 16-bit samples high byte first.
        sourceRowBytes_ = png_get_rowbytes(png, info);
        layout_.width = png_get_image_width(png, info);
        layout_.height = png_get_image_height(png, info);
        CheckImageSize(file_.path(), layout_.width, layout_.height);
        layout_.bitsPerComponent = depth_;
        switch (colorType_) {
        case png::Gray:
        case png::GrayAlpha:
            layout_.model = ColorModel::Gray;
            break;
        case png::Palette:
            layout_.model = ColorModel::Indexed;
            describePalette();
            break;
        default:
            layout_.model = ColorModel::Rgb;
        }
        if (colorType_ == png::GrayAlpha || colorType_ == png::RgbAlpha) {
            layout_.alphaBits = depth_;
        }
        png_bytep trans = nullptr;
        int transCount = 0;
        png_color_16p key = nullptr;
        if (png_get_tRNS(png, info, &trans, &transCount, &key) != 0 &&
            (colorType_ == png::Gray || colorType_ == png::Rgb ||
             (colorType_ == png::Palette && transCount > 0))) {
            // Alpha made from tRNS is 8 bits per pixel whatever the depth of the colour samples.
            layout_.alphaBits = 8;
            if (colorType_ == png::Palette) {
                // tRNS may list fewer entries than the palette has, and the rest are opaque.
                // Filling all 256 also keeps every index of up to 8 bits in range.
                paletteAlpha_.assign(256, 255);
                std::memcpy(paletteAlpha_.data(), trans, static_cast<size_t>(transCount));
            } else {
                key_ = *key;
            }
        }
        png_uint_32 exifSize = 0;
        png_bytep exif = nullptr;
        if (png_get_eXIf_1(png, info, &exifSize, &exif) != 0 && exif != nullptr) {
            layout_.orientation = jpeg::ReadExifFactsFromTiffData(exif, exifSize).orientation;
        }
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileLength = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0) {
            // Copied because the buffer belongs to libpng's info structure.
            std::vector<uint8_t> icc(profile, profile + profileLength);
            if (IccProfileFits(icc,
                               colorType_ == png::Gray || colorType_ == png::GrayAlpha ? 1 : 3)) {
                layout_.iccProfile = std::move(icc);
            }
        }
    }

    void describePalette() {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(handles_.png, handles_.info, &entries, &count) == 0 || count <= 0) {
            ThrowImageError(PtlException::CorruptImage, file_.path(),
                            "damaged PNG: palette image without a palette");
        }
        std::vector<uint8_t> palette;
        for (int i = 0; i < count; ++i) {
            palette.insert(palette.end(), {entries[i].red, entries[i].green, entries[i].blue});
        }
        layout_.paletteModel = ColorModel::Rgb;
        layout_.palette = png::FullPngPalette(palette, depth_);
    }

    void readWholeImage() {
        // Computed in 64 bits and checked before the allocation below. An image of 10320000 bytes
        // needs a file of at least 10320000 / 1032 = 10000 bytes.
        const uint64_t wholeBytes = uint64_t{sourceRowBytes_} * layout_.height;
        CheckWholeImageBytes(file_.path(), wholeBytes);
        // Deflate packs at most 1032 bytes into one: a file that cannot hold the image is
        // refused before memory is taken for it.
        if (wholeBytes / kMaxDeflateRatio > file_.size()) {
            ThrowImageError(PtlException::CorruptImage, file_.path(),
                            "damaged PNG: the file is too short for its image");
        }
        whole_.resize(sourceRowBytes_ * layout_.height);
        // libpng writes through these pointers, so whole_ must keep its size and place until the
        // read is done.
        std::vector<png_bytep> rows(layout_.height);
        for (uint32_t y = 0; y < layout_.height; ++y) {
            rows[y] = whole_.data() + size_t{y} * sourceRowBytes_;
        }
        if (!ReadPngImage(handles_.png, rows.data())) {
            fail();
        }
    }

    // Grey + alpha and RGBA: the last sample of each pixel goes to the alpha row.
    void splitAlpha(const uint8_t* source, uint8_t* color, uint8_t* alpha) const {
        // PNG allows alpha channels only at 8 or 16 bits, so samples are whole bytes. A 16-bit
        // RGBA pixel splits into 6 colour bytes and 2 alpha bytes.
        const size_t sampleBytes = static_cast<size_t>(depth_ / 8);
        const size_t colorBytes = sampleBytes * static_cast<size_t>(channels_ - 1);
        for (uint32_t x = 0; x < layout_.width; ++x) {
            std::memcpy(color, source, colorBytes);
            std::memcpy(alpha, source + colorBytes, sampleBytes);
            source += colorBytes + sampleBytes;
            color += colorBytes;
            alpha += sampleBytes;
        }
    }

    // tRNS: alpha per palette entry, or one colour that is fully transparent.
    void transparencyToAlpha(const uint8_t* source, uint8_t* alpha) const {
        for (uint32_t x = 0; x < layout_.width; ++x) {
            if (colorType_ == png::Palette) {
                alpha[x] = paletteAlpha_[SampleAt(source, x, depth_)];
            } else if (colorType_ == png::Gray) {
                // The key is compared at the image's full depth; at 16 bits, colours that differ
                // only in the low byte stay distinct.
                alpha[x] = SampleAt(source, x, depth_) == key_.gray ? 0 : 255;
            } else {
                const bool keyed = SampleAt(source, 3 * size_t{x}, depth_) == key_.red &&
                                   SampleAt(source, 3 * size_t{x} + 1, depth_) == key_.green &&
                                   SampleAt(source, 3 * size_t{x} + 2, depth_) == key_.blue;
                alpha[x] = keyed ? 0 : 255;
            }
        }
    }

    // Members are destroyed in reverse order, so handles_ releases libpng before the error state
    // and the file it was given go away.
    ImageFile file_;
    PngErrorState error_;
    PngHandles handles_;
    int depth_ = 8;
    int colorType_ = 0;
    int channels_ = 1;
    size_t sourceRowBytes_ = 0;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> whole_;
    std::vector<uint8_t> paletteAlpha_;
    png_color_16 key_{};
    uint32_t nextRow_ = 0;
};

} // namespace

// The page number is ignored. Header errors, and for interlaced images pixel errors too, are
// thrown here and not by the first readRow.
std::unique_ptr<PixelReader> OpenPngPixels(const std::string& path, uint32_t) {
    return std::make_unique<PngPixelReader>(path);
}

} // namespace nimbra::imaging::formats
