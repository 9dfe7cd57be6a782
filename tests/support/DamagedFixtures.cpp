/*
 * Takes the bytes of a sound JPEG, GIF or BMP and returns a copy with one particular defect. The
 * input is never changed, and the JPEG and GIF functions throw when it lacks the part to be
 * damaged. The BMP variant also rewrites its data offset and file size, so only the palette is
 * short.
 */
#include "DamagedFixtures.h"

#include <stdexcept>

namespace nimbra::test {

namespace {

uint32_t Little32(const std::vector<uint8_t>& bytes, size_t at) {
    // The top byte is widened first, as shifting it by 24 as an int could reach the sign bit.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

void PutLittle32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
}

} // namespace

std::vector<uint8_t> WithStrayBytesBeforeJpegMarker(const std::vector<uint8_t>& jpeg, uint8_t code,
                                                    const std::vector<uint8_t>& stray) {
    // Starts behind the two-byte start of image marker.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == code) {
            std::vector<uint8_t> damaged(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(i));
            damaged.insert(damaged.end(), stray.begin(), stray.end());
            damaged.insert(damaged.end(), jpeg.begin() + std::ptrdiff_t(i), jpeg.end());
            return damaged;
        }
    }
    throw std::invalid_argument("no such JPEG marker");
}

std::vector<uint8_t> WithoutGifColourTable(const std::vector<uint8_t>& gif) {
    if (gif.size() < 13 || (gif[10] & 0x80) == 0) {
        throw std::invalid_argument("no global colour table");
    }
    // The low three bits n give 2^(n + 1) colours of three bytes: n = 7 means 768 bytes.
    const size_t tableBytes = size_t{3} << ((gif[10] & 0x07) + 1);
    std::vector<uint8_t> bare(gif.begin(), gif.begin() + 13);
    // Clears the table flag, so readers expect image blocks right after the 13 header bytes.
    bare[10] &= 0x7f;
    bare.insert(bare.end(), gif.begin() + 13 + std::ptrdiff_t(tableBytes), gif.end());
    return bare;
}

size_t BmpPaletteStart(const std::vector<uint8_t>& bmp) {
    return 14 + Little32(bmp, 14);
}

std::vector<uint8_t> WithBmpPaletteCut(const std::vector<uint8_t>& bmp, size_t entriesKept) {
    const size_t paletteStart = BmpPaletteStart(bmp);
    const uint32_t dataOffset = Little32(bmp, 10);
    std::vector<uint8_t> damaged(bmp.begin(),
                                 bmp.begin() + std::ptrdiff_t(paletteStart + 4 * entriesKept));
    damaged.insert(damaged.end(), bmp.begin() + dataOffset, bmp.end());
    // With a 40-byte header and 16 entries kept, the pixels now start at 54 + 64 = 118.
    PutLittle32(damaged, 10, uint32_t(paletteStart + 4 * entriesKept));
    PutLittle32(damaged, 2, uint32_t(damaged.size()));
    return damaged;
}

} // namespace nimbra::test
