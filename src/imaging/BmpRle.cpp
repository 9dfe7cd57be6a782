#include "BmpRle.h"

#include "Probe.h"
#include "PtlException.h"

namespace nimbra::imaging {

namespace {

// Escape codes that follow a zero count byte.
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;

class RleDecoder {
public:
    RleDecoder(std::span<const uint8_t> data, uint32_t width, uint32_t height, bool fourBit,
               const std::string& path)
        : data_(data), width_(width), height_(height), fourBit_(fourBit), path_(path),
          pixels_(size_t{width} * height, 0) {}

    std::vector<uint8_t> decode() {
        while (y_ < height_ && position_ + 2 <= data_.size()) {
            const uint8_t count = data_[position_];
            const uint8_t value = data_[position_ + 1];
            position_ += 2;
            if (count > 0) {
                writeRun(count, value);
            } else if (value == kEndOfLine) {
                x_ = 0;
                ++y_;
            } else if (value == kEndOfBitmap) {
                break;
            } else if (value == kDelta) {
                need(2);
                x_ += data_[position_];
                y_ += data_[position_ + 1];
                position_ += 2;
            } else {
                copyLiteral(value);
            }
        }
        if (y_ < height_ && position_ < data_.size() && position_ + 2 > data_.size()) {
            cutOff();
        }
        return std::move(pixels_);
    }

private:
    [[noreturn]] void cutOff() const {
        ThrowImageError(PtlException::CorruptImage, path_, "the run-length data is cut off");
    }

    void need(size_t bytes) const {
        if (data_.size() - position_ < bytes) {
            cutOff();
        }
    }

    void put(uint8_t index) {
        if (x_ < width_ && y_ < height_) {
            pixels_[y_ * width_ + x_] = index;
        }
        ++x_;
    }

    // An encoded run: `count` pixels of `value` (RLE4: its two nibbles in turn).
    void writeRun(uint8_t count, uint8_t value) {
        for (uint32_t i = 0; i < count && x_ < width_; ++i) {
            put(fourBit_ ? ((i % 2 == 0) ? value >> 4 : value & 0x0f) : value);
        }
    }

    // An absolute run of `count` pixels stored as they are, padded to a 16-bit boundary.
    void copyLiteral(uint8_t count) {
        const size_t bytes = fourBit_ ? (size_t{count} + 1) / 2 : count;
        const size_t padded = bytes + (bytes % 2);
        need(bytes);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t byte = data_[position_ + (fourBit_ ? i / 2 : i)];
            put(fourBit_ ? ((i % 2 == 0) ? byte >> 4 : byte & 0x0f) : byte);
        }
        position_ += std::min(padded, data_.size() - position_);
    }

    std::span<const uint8_t> data_;
    uint32_t width_;
    uint32_t height_;
    bool fourBit_;
    const std::string& path_;
    std::vector<uint8_t> pixels_;
    size_t position_ = 0;
    // Wide enough that deltas and literal runs past the row can never wrap around.
    uint64_t x_ = 0;
    uint64_t y_ = 0;
};

} // namespace

std::vector<uint8_t> DecodeBmpRle(std::span<const uint8_t> data, uint32_t width, uint32_t height,
                                  bool fourBit, const std::string& path) {
    return RleDecoder(data, width, height, fourBit, path).decode();
}

} // namespace nimbra::imaging
