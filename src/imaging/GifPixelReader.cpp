#include "Formats.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace nimbra::imaging::formats {

namespace {

constexpr int kPaletteEntries = 256;
constexpr uint64_t kMaxPixelsPerByte = 4096 * 8 / 3;

struct GifInput {
    ImageFile* file;
    uint64_t offset;
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count) {
    auto* input = static_cast<GifInput*>(gif->UserData);
    const size_t n = input->file->readAt(input->offset, buffer, static_cast<size_t>(count));
    input->offset += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first frame of a GIF on its logical screen: palette indices with the frame's colour table,
// and alpha where the frame is transparent or does not reach. Rows are decoded as they are
// asked for; only an interlaced frame is decoded whole.
class GifPixelReader final : public PixelReader {
public:
    explicit GifPixelReader(const std::string& path) : file_(path), input_{&file_, 0} {
        int error = 0;
        gif_.reset(DGifOpen(&input_, ReadGifBytes, &error));
        if (!gif_) {
            fail(error);
        }
        readFirstFrame();
    }

    void readRow(uint8_t* color, uint8_t* alpha) override {
        if (nextRow_ >= layout_.height) {
            ThrowImageError(PtlException::CorruptImage, file_.path(), "read past the last row");
        }
        const uint32_t y = nextRow_++;
        std::memset(color, 0, layout_.width);
        if (layout_.alphaBits != 0) {
            std::memset(alpha, 0, layout_.width);
        }
        if (y < frameTop_ || y - frameTop_ >= frameHeight_) {
            return; // outside the frame: transparent
        }
        const uint8_t* source = frameRow(y - frameTop_);
        if (source == nullptr) {
            return; // beyond where the frame's data ends: transparent
        }
        const uint32_t visible =
            std::min(frameWidth_, layout_.width - std::min(frameLeft_, layout_.width));
        for (uint32_t x = 0; x < visible; ++x) {
            const uint8_t index = source[x];
            color[frameLeft_ + x] = index;
            if (layout_.alphaBits != 0) {
                alpha[frameLeft_ + x] = index == transparentIndex_ ? 0 : 255;
            }
        }
    }

private:
    [[noreturn]] void fail(int error) const {
        const char* text = GifErrorString(error);
        ThrowImageError(PtlException::CorruptImage, file_.path(),
                        std::string("damaged GIF: ") + (text != nullptr ? text : "unknown error"));
    }

    void readFirstFrame() {
        GifFileType* gif = gif_.get();
        int transparentIndex = NO_TRANSPARENT_COLOR;
        for (;;) {
            GifRecordType record = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
                fail(gif->Error);
            }
            if (record == TERMINATE_RECORD_TYPE) {
                ThrowImageError(PtlException::CorruptImage, file_.path(), "damaged GIF: no image");
            }
            if (record == EXTENSION_RECORD_TYPE) {
                transparentIndex = readExtension(transparentIndex);
                continue;
            }
            if (record == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif) == GIF_ERROR) {
                    fail(gif->Error);
                }
                decodeFrame(transparentIndex);
                return;
            }
        }
    }

    int readExtension(int transparentIndex) {
        GifFileType* gif = gif_.get();
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            fail(gif->Error);
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                transparentIndex = control.TransparentColor;
            }
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                fail(gif->Error);
            }
        }
        return transparentIndex;
    }

    void decodeFrame(int transparentIndex) {
        GifFileType* gif = gif_.get();
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
        const uint32_t screenWidth = gif->SWidth != 0
                                         ? static_cast<uint32_t>(gif->SWidth)
                                         : static_cast<uint32_t>(frame.Left + frame.Width);
        const uint32_t screenHeight = gif->SHeight != 0
                                          ? static_cast<uint32_t>(gif->SHeight)
                                          : static_cast<uint32_t>(frame.Top + frame.Height);
        CheckImageSize(file_.path(), screenWidth, screenHeight);
        if (frame.Width <= 0 || frame.Height <= 0) {
            ThrowImageError(PtlException::CorruptImage, file_.path(), "damaged GIF: empty frame");
        }
        layout_.width = screenWidth;
        layout_.height = screenHeight;
        layout_.model = ColorModel::Indexed;
        layout_.bitsPerComponent = 8;
        layout_.paletteModel = ColorModel::Rgb;
        // Every index a byte can hold names an entry: stray indices beyond the table show black.
        layout_.palette.assign(size_t{3} * kPaletteEntries, 0);
        if (map != nullptr && map->Colors != nullptr && map->ColorCount > 0) {
            for (int i = 0; i < std::min(map->ColorCount, kPaletteEntries); ++i) {
                layout_.palette[3 * size_t(i)] = map->Colors[i].Red;
                layout_.palette[3 * size_t(i) + 1] = map->Colors[i].Green;
                layout_.palette[3 * size_t(i) + 2] = map->Colors[i].Blue;
            }
        } else {
            const std::vector<uint8_t> table = DefaultGifTable(codeSize());
            std::copy(table.begin(), table.end(), layout_.palette.begin());
        }

        frameLeft_ = static_cast<uint32_t>(frame.Left);
        frameTop_ = static_cast<uint32_t>(frame.Top);
        frameWidth_ = static_cast<uint32_t>(frame.Width);
        frameHeight_ = static_cast<uint32_t>(frame.Height);
        transparentIndex_ = transparentIndex;
        const bool coversScreen = frameLeft_ == 0 && frameTop_ == 0 && frameWidth_ >= screenWidth &&
                                  frameHeight_ >= screenHeight;
        // Rows beyond where a cut-short frame's data ends show transparent.
        dataComplete_ = SubBlocksComplete(input_.offset);
        if (transparentIndex != NO_TRANSPARENT_COLOR || !coversScreen || !dataComplete_) {
            layout_.alphaBits = 8;
        }
        if (frame.Interlace) {
            // Interlaced rows come pass by pass: the frame is decoded whole.
            CheckWholeImageBytes(file_.path(), uint64_t{frameWidth_} * frameHeight_);
            // One LZW code of at least 3 bits stands for at most 4096 pixels: a file that
            // cannot hold the frame is refused before memory is taken for it.
            if (uint64_t{frameWidth_} * frameHeight_ / kMaxPixelsPerByte > file_.size()) {
                ThrowImageError(PtlException::CorruptImage, file_.path(),
                                "damaged GIF: the file is too short for its frame");
            }
            framePixels_.resize(size_t{frameWidth_} * frameHeight_);
            rowDecoded_.assign(frameHeight_, false);
            static constexpr uint32_t kPassStart[] = {0, 4, 2, 1};
            static constexpr uint32_t kPassStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (uint32_t y = kPassStart[pass]; y < frameHeight_; y += kPassStep[pass]) {
                    if (!readFrameLine(framePixels_.data() + size_t{y} * frameWidth_)) {
                        return;
                    }
                    rowDecoded_[y] = true;
                }
            }
        } else {
            framePixels_.resize(frameWidth_);
        }
    }

    // The LZW code size of the frame: the byte giflib read last when it took the frame's
    // descriptor (and colour table), just before the frame's data.
    int codeSize() const {
        uint8_t size = 0;
        file_.readExactly(input_.offset - 1, &size, 1);
        return size;
    }

    // Whether the data sub-blocks from `offset` on end with their empty block inside the file.
    bool SubBlocksComplete(uint64_t offset) const {
        for (;;) {
            uint8_t size = 0;
            if (file_.readAt(offset, &size, 1) != 1) {
                return false;
            }
            if (size == 0) {
                return true;
            }
            offset += 1 + uint64_t{size};
        }
    }

    // Decodes the next line of the frame. Where the data ends early, false when the layout can
    // show the rest transparent; otherwise that is an error.
    bool readFrameLine(uint8_t* line) {
        if (dataEnded_) {
            return false;
        }
        if (DGifGetLine(gif_.get(), line, static_cast<int>(frameWidth_)) == GIF_ERROR) {
            if (layout_.alphaBits == 0) {
                fail(gif_->Error);
            }
            dataEnded_ = true;
            return false;
        }
        return true;
    }

    // Frame row `y`: decoded now for a frame stored top to bottom (rows are asked for in order),
    // taken from the whole frame for an interlaced one; null where the data ended before it.
    const uint8_t* frameRow(uint32_t y) {
        if (gif_->Image.Interlace) {
            return rowDecoded_[y] ? framePixels_.data() + size_t{y} * frameWidth_ : nullptr;
        }
        return readFrameLine(framePixels_.data()) ? framePixels_.data() : nullptr;
    }

    ImageFile file_;
    GifInput input_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    std::vector<uint8_t> framePixels_;
    std::vector<bool> rowDecoded_; // interlaced frames
    bool dataComplete_ = true;
    bool dataEnded_ = false;
    uint32_t frameLeft_ = 0;
    uint32_t frameTop_ = 0;
    uint32_t frameWidth_ = 0;
    uint32_t frameHeight_ = 0;
    int transparentIndex_ = NO_TRANSPARENT_COLOR;
    uint32_t nextRow_ = 0;
};

} // namespace

std::unique_ptr<PixelReader> OpenGifPixels(const std::string& path, uint32_t) {
    return std::make_unique<GifPixelReader>(path);
}

} // namespace nimbra::imaging::formats
