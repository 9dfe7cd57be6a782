#include "Formats.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace nimbra::imaging::formats {

namespace {

constexpr int kPaletteEntries = 256;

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
// and alpha where the frame is transparent or does not reach. giflib hands out whole frames
// only in the order they are stored, so the frame is decoded when the reader opens.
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
        const size_t width = layout_.width;
        std::memcpy(color, indices_.data() + nextRow_ * width, width);
        if (layout_.alphaBits != 0) {
            std::memcpy(alpha, alpha_.data() + nextRow_ * width, width);
        }
        ++nextRow_;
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
        if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
            ThrowImageError(PtlException::CorruptImage, file_.path(),
                            "damaged GIF: no colour table");
        }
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
        const uint64_t screenPixels = uint64_t{screenWidth} * screenHeight;
        CheckWholeImageBytes(file_.path(),
                             screenPixels * 2 + uint64_t(frame.Width) * uint64_t(frame.Height));

        layout_.width = screenWidth;
        layout_.height = screenHeight;
        layout_.model = ColorModel::Indexed;
        layout_.bitsPerComponent = 8;
        layout_.paletteModel = ColorModel::Rgb;
        // Every index a byte can hold names an entry: stray indices beyond the table show black.
        layout_.palette.assign(size_t{3} * kPaletteEntries, 0);
        for (int i = 0; i < std::min(map->ColorCount, kPaletteEntries); ++i) {
            layout_.palette[3 * size_t(i)] = map->Colors[i].Red;
            layout_.palette[3 * size_t(i) + 1] = map->Colors[i].Green;
            layout_.palette[3 * size_t(i) + 2] = map->Colors[i].Blue;
        }

        std::vector<uint8_t> framePixels(size_t(frame.Width) * size_t(frame.Height));
        static constexpr int kPassStart[] = {0, 4, 2, 1};
        static constexpr int kPassStep[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = frame.Interlace ? kPassStart[pass] : 0;
            const int step = frame.Interlace ? kPassStep[pass] : 1;
            for (int y = start; y < frame.Height; y += step) {
                if (DGifGetLine(gif, framePixels.data() + size_t(y) * size_t(frame.Width),
                                frame.Width) == GIF_ERROR) {
                    fail(gif->Error);
                }
            }
        }

        const bool coversScreen = frame.Left == 0 && frame.Top == 0 &&
                                  uint32_t(frame.Width) >= screenWidth &&
                                  uint32_t(frame.Height) >= screenHeight;
        const bool hasAlpha = transparentIndex != NO_TRANSPARENT_COLOR || !coversScreen;
        indices_.assign(screenPixels, 0);
        if (hasAlpha) {
            layout_.alphaBits = 8;
            alpha_.assign(screenPixels, 0);
        }
        for (int y = 0; y < frame.Height; ++y) {
            const uint64_t screenY = uint64_t(frame.Top) + uint64_t(y);
            for (int x = 0; x < frame.Width && screenY < screenHeight; ++x) {
                const uint64_t screenX = uint64_t(frame.Left) + uint64_t(x);
                if (screenX >= screenWidth) {
                    break;
                }
                const uint8_t index = framePixels[size_t(y) * size_t(frame.Width) + size_t(x)];
                const size_t at = static_cast<size_t>(screenY * screenWidth + screenX);
                indices_[at] = index;
                if (hasAlpha) {
                    alpha_[at] = index == transparentIndex ? 0 : 255;
                }
            }
        }
    }

    ImageFile file_;
    GifInput input_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    std::vector<uint8_t> indices_;
    std::vector<uint8_t> alpha_;
    size_t nextRow_ = 0;
};

} // namespace

std::unique_ptr<PixelReader> OpenGifPixels(const std::string& path) {
    return std::make_unique<GifPixelReader>(path);
}

} // namespace nimbra::imaging::formats
