// BMP: our own reader of every variant Windows and OS/2 write. The pixel data is never handed
// to the PDF as it is; it is read row by row (run-length data is indexed by row once, since it
// may be stored bottom-up and can skip around, then each row decoded when asked for).
//
// Decisions about damaged or ambiguous files:
// - The palette is padded with black to 2^bits entries, so an index beyond the stated palette
//   shows black, as Windows shows it. Entries stated but not in the file (a missing or cut
//   palette) are a grey ramp, as other readers show them.
// - 32-bit pixels without bit fields carry no alpha (the fourth byte is unused, as Windows
//   treats it). With an alpha mask, alpha counts only when it varies: alpha that is 0 for every
//   pixel (writers that fill the mask but not the channel) or fully opaque everywhere is
//   dropped, so the image is opaque.
// - Bit-field channels are scaled to 8 bits, or to 16 bits when a mask is wider than 8 bits.

#include "BmpHeader.h"
#include "BmpRle.h"
#include "Formats.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace nimbra::imaging::formats {

namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr size_t kIccColourSpaceOffset = 16;

int ChannelOutputBits(const BmpChannel& channel) {
    return channel.bits > 8 ? 16 : 8;
}

int MaxColourBits(const BmpHeader& header) {
    return std::max({header.channels[0].bits, header.channels[1].bits, header.channels[2].bits});
}

// `value` of a channel with `maximum` scaled to 0..2^outBits-1, rounded to nearest.
uint32_t Scale(uint32_t value, uint32_t maximum, int outBits) {
    if (maximum == 0) {
        return 0;
    }
    const uint64_t outMax = (uint64_t{1} << outBits) - 1;
    return static_cast<uint32_t>((uint64_t{value} * outMax * 2 + maximum) /
                                 (uint64_t{maximum} * 2));
}

void PutSample(uint8_t*& out, uint32_t value, int bits) {
    if (bits == 16) {
        *out++ = static_cast<uint8_t>(value >> 8);
    }
    *out++ = static_cast<uint8_t>(value);
}

uint32_t ReadPixel(const uint8_t* p, int bitsPerPixel) {
    if (bitsPerPixel == 16) {
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8);
    }
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

class BmpPixelReader final : public PixelReader {
public:
    explicit BmpPixelReader(const std::string& path) : file_(path) {
        header_ = ReadBmpHeader(file_);
        layout_.width = header_.width;
        layout_.height = header_.height;
        row_.resize(header_.rowPixelBytes());
        switch (header_.encoding) {
        case BmpEncoding::Palette:
        case BmpEncoding::Rle4:
        case BmpEncoding::Rle8:
            layout_.model = ColorModel::Indexed;
            layout_.bitsPerComponent = header_.bitsPerPixel;
            layout_.paletteModel = ColorModel::Rgb;
            layout_.palette = header_.palette;
            break;
        case BmpEncoding::Bgr24:
            layout_.model = ColorModel::Rgb;
            layout_.bitsPerComponent = 8;
            break;
        case BmpEncoding::BitFields:
            layout_.model = ColorModel::Rgb;
            layout_.bitsPerComponent = MaxColourBits(header_) > 8 ? 16 : 8;
            if (header_.hasAlphaMask() && alphaVaries()) {
                layout_.alphaBits = ChannelOutputBits(header_.channels[3]);
            }
            break;
        }
        if (header_.encoding == BmpEncoding::Rle4 || header_.encoding == BmpEncoding::Rle8) {
            decodeRunLengthData();
        }
        readProfile();
    }

    void readRow(uint8_t* color, uint8_t* alpha) override {
        if (nextRow_ >= header_.height) {
            ThrowImageError(PtlException::CorruptImage, file_.path(), "read past the last row");
        }
        const uint32_t stored = header_.topDown ? nextRow_ : header_.height - 1 - nextRow_;
        ++nextRow_;
        if (runLength_) {
            runLength_->decodeRow(stored, indices_.data());
            packIndices(indices_.data(), color);
            return;
        }
        readStoredRow(stored);
        switch (header_.encoding) {
        case BmpEncoding::Palette:
            copyIndices(color);
            break;
        case BmpEncoding::Bgr24:
            for (uint32_t x = 0; x < header_.width; ++x) {
                color[3 * x] = row_[3 * x + 2];
                color[3 * x + 1] = row_[3 * x + 1];
                color[3 * x + 2] = row_[3 * x];
            }
            break;
        case BmpEncoding::BitFields:
            convertBitFields(color, alpha);
            break;
        case BmpEncoding::Rle4:
        case BmpEncoding::Rle8:
            break;
        }
    }

private:
    void readStoredRow(uint32_t stored) {
        file_.readExactly(header_.dataOffset + header_.rowStride() * stored, row_.data(),
                          row_.size());
    }

    // Whether the alpha channel holds anything but one value of "unused" (all 0) or "opaque".
    bool alphaVaries() {
        const BmpChannel& alpha = header_.channels[3];
        const size_t pixelBytes = static_cast<size_t>(header_.bitsPerPixel / 8);
        bool sawNonZero = false;
        bool sawNotOpaque = false;
        for (uint32_t y = 0; y < header_.height; ++y) {
            readStoredRow(y);
            for (uint32_t x = 0; x < header_.width; ++x) {
                const uint32_t value =
                    alpha.read(ReadPixel(&row_[x * pixelBytes], header_.bitsPerPixel));
                sawNonZero = sawNonZero || value != 0;
                sawNotOpaque = sawNotOpaque || value != alpha.maximum();
            }
            if (sawNonZero && sawNotOpaque) {
                return true;
            }
        }
        return false;
    }

    void convertBitFields(uint8_t* color, uint8_t* alpha) {
        const size_t pixelBytes = static_cast<size_t>(header_.bitsPerPixel / 8);
        const int colourBits = layout_.bitsPerComponent;
        for (uint32_t x = 0; x < header_.width; ++x) {
            const uint32_t pixel = ReadPixel(&row_[x * pixelBytes], header_.bitsPerPixel);
            for (int c = 0; c < 3; ++c) {
                const BmpChannel& channel = header_.channels[static_cast<size_t>(c)];
                PutSample(color, Scale(channel.read(pixel), channel.maximum(), colourBits),
                          colourBits);
            }
            if (layout_.alphaBits != 0 && alpha != nullptr) {
                const BmpChannel& channel = header_.channels[3];
                PutSample(alpha, Scale(channel.read(pixel), channel.maximum(), layout_.alphaBits),
                          layout_.alphaBits);
            }
        }
    }

    // Stored palette rows are packed as PDF packs them; only the bits past the last pixel are
    // cleared so that rows do not depend on what the writer left there.
    void copyIndices(uint8_t* color) {
        std::memcpy(color, row_.data(), row_.size());
        const uint64_t usedBits = uint64_t{header_.width} * header_.bitsPerPixel;
        if (usedBits % 8 != 0) {
            color[row_.size() - 1] &= static_cast<uint8_t>(0xff00 >> (usedBits % 8));
        }
    }

    void packIndices(const uint8_t* indices, uint8_t* color) const {
        if (header_.bitsPerPixel == 8) {
            std::memcpy(color, indices, header_.width);
            return;
        }
        std::memset(color, 0, header_.rowPixelBytes());
        for (uint32_t x = 0; x < header_.width; ++x) {
            color[x / 2] |= static_cast<uint8_t>(x % 2 == 0 ? indices[x] << 4 : indices[x]);
        }
    }

    // The data in memory (its size is the file's), decoded a row at a time as rows are asked.
    // An early end of bitmap leaves every row after it at index 0, so a few bytes can describe
    // an image of any size: the pixel limit of the formats decoded whole still bounds the time
    // such a file takes, though its rows take no memory.
    void decodeRunLengthData() {
        CheckWholeImageBytes(file_.path(), uint64_t{header_.width} * header_.height);
        std::vector<uint8_t> data(header_.dataSize);
        file_.readExactly(header_.dataOffset, data.data(), data.size());
        runLength_.emplace(std::move(data), header_.width, header_.height,
                           header_.encoding == BmpEncoding::Rle4, file_.path());
        indices_.resize(header_.width);
    }

    // A profile is kept only when it describes RGB, the colours this reader hands out.
    void readProfile() {
        if (header_.iccSize <= kIccColourSpaceOffset + 4) {
            return;
        }
        std::vector<uint8_t> profile(header_.iccSize);
        file_.readExactly(header_.iccOffset, profile.data(), profile.size());
        if (std::memcmp(&profile[kIccColourSpaceOffset], "RGB ", 4) == 0) {
            layout_.iccProfile = std::move(profile);
        }
    }

    ImageFile file_;
    BmpHeader header_;
    std::vector<uint8_t> row_;
    std::optional<BmpRleRows> runLength_;
    std::vector<uint8_t> indices_; // a run-length row, one byte per pixel
    uint32_t nextRow_ = 0;
};

} // namespace

bool IsBmp(std::span<const uint8_t> head) {
    return head.size() >= 18 && head[0] == 'B' && head[1] == 'M';
}

ImageInfo ProbeBmp(ImageFile& file, uint32_t) {
    const BmpHeader header = ReadBmpHeader(file);
    ImageInfo info;
    info.type = GraphicType::Bmp;
    info.rows = header.height;
    info.columns = header.width;
    info.xDpi = SaneDpi(header.xPixelsPerMetre * kMetresPerInch);
    info.yDpi = SaneDpi(header.yPixelsPerMetre * kMetresPerInch);
    info.bitsPerPixel = header.bitsPerPixel;
    info.hasIccProfile = header.iccSize > 0;
    switch (header.encoding) {
    case BmpEncoding::Palette:
    case BmpEncoding::Rle4:
    case BmpEncoding::Rle8:
        info.bitsPerComponent = header.bitsPerPixel;
        info.colorSpace = ColorSpace::Indexed;
        info.compression = header.encoding == BmpEncoding::Rle4   ? Compression::Rle4
                           : header.encoding == BmpEncoding::Rle8 ? Compression::Rle8
                                                                  : Compression::None;
        break;
    case BmpEncoding::Bgr24:
        info.bitsPerComponent = 8;
        info.colorSpace = ColorSpace::Rgb;
        break;
    case BmpEncoding::BitFields:
        info.bitsPerComponent = MaxColourBits(header);
        info.hasAlpha = header.hasAlphaMask();
        info.colorSpace = info.hasAlpha ? ColorSpace::RgbAlpha : ColorSpace::Rgb;
        break;
    }
    return info;
}

std::optional<EncodedImage> PassThroughBmp(ImageFile&, const ImageInfo&, uint32_t) {
    return std::nullopt;
}

std::unique_ptr<PixelReader> OpenBmpPixels(const std::string& path, uint32_t) {
    return std::make_unique<BmpPixelReader>(path);
}

} // namespace nimbra::imaging::formats
