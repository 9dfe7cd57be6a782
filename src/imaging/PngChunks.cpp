/*
 * Walks a PNG's chunks and records the header fields, palette, resolution, orientation, compressed
 * ICC profile and the file ranges of the image data, without inflating anything. ReadPngStructure
 * checks the signature and IHDR as one fixed block, then steps from chunk to chunk. Without
 * `collectImageData` it stops at the first IDAT; with it, it checks each IDAT's CRC and goes on
 * until IEND or a cut-off tail. Descriptive chunks count only before the image data, so both modes
 * take them from the same part of the file.
 */
#include "PngChunks.h"

#include "JpegExif.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace nimbra::imaging::png {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kMaxChunkLength = 0x7fffffffu;
// Ancillary chunks we keep in memory are bounded: no real ICC profile is near this.
constexpr uint32_t kMaxKeptChunk = 16u << 20;

// Each byte is widened to 32 bits before the shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Packs the four letters the way a type field is read from the file, so both compare as integers.
// The fifth array element is the literal's closing zero and is not used.
uint32_t ChunkType(const char (&name)[5]) {
    return BigEndian32(reinterpret_cast<const uint8_t*>(name));
}

[[noreturn]] void ThrowCorrupt(const ImageFile& file, const std::string& reason) {
    ThrowImageError(PtlException::CorruptImage, file.path(), "damaged PNG: " + reason);
}

// An unknown colour type has no valid depth, so this check rejects it as well.
bool ValidDepth(int colorType, int depth) {
    switch (colorType) {
    case Gray:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case Palette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case Rgb:
    case GrayAlpha:
    case RgbAlpha:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

std::vector<uint8_t> ReadChunkData(ImageFile& file, uint64_t offset, uint32_t length) {
    std::vector<uint8_t> data(length);
    file.readExactly(offset, data.data(), length);
    return data;
}

// `data` must hold 13 readable bytes; the length test guards against a header that states another
// size. Width and height take bytes 0 to 7, followed by depth, colour type, compression, filter
// and interlace, one byte each.
void ParseHeader(ImageFile& file, const uint8_t* data, uint32_t length, PngStructure& png) {
    if (length != 13) {
        ThrowCorrupt(file, "bad IHDR length");
    }
    png.width = BigEndian32(data);
    png.height = BigEndian32(data + 4);
    png.bitDepth = data[8];
    png.colorType = data[9];
    if (!ValidDepth(png.colorType, png.bitDepth)) {
        ThrowCorrupt(file, "invalid bit depth or colour type");
    }
    if (data[10] != 0 || data[11] != 0 || data[12] > 1) {
        ThrowCorrupt(file, "unknown compression, filter or interlace method");
    }
    if (png.width > kMaxChunkLength || png.height > kMaxChunkLength) {
        ThrowCorrupt(file, "invalid image size");
    }
    png.interlaced = data[12] == 1;
}

// `chunkStart` is the offset of the chunk's length field. The CRC leaves that field out, so
// reading starts 4 bytes later and covers the type and the data, `length` + 4 bytes in all. The
// stored value follows at `chunkStart` + 8 + `length`.
void CheckCrc(ImageFile& file, uint64_t chunkStart, uint32_t length) {
    // CRC over type and data, streamed so that a large IDAT costs no memory.
    uLong crc = crc32(0L, Z_NULL, 0);
    std::array<uint8_t, 65536> buffer{};
    uint64_t offset = chunkStart + 4;
    uint64_t left = uint64_t{length} + 4;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        file.readExactly(offset, buffer.data(), n);
        crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
        offset += n;
        left -= n;
    }
    uint8_t stored[4];
    file.readExactly(chunkStart + 8 + length, stored, 4);
    if (BigEndian32(stored) != static_cast<uint32_t>(crc)) {
        ThrowCorrupt(file, "image data fails its checksum");
    }
}

} // namespace

int PngChannels(int colorType) {
    switch (colorType) {
    case Rgb:
        return 3;
    case GrayAlpha:
        return 2;
    case RgbAlpha:
        return 4;
    // Grey has one sample per pixel, and so has a palette image, whose sample is an index.
    default:
        return 1;
    }
}

PngStructure ReadPngStructure(ImageFile& file, bool collectImageData) {
    PngStructure png;
    // Signature, then IHDR's length and type, its 13 data bytes and its CRC: 33 bytes that every
    // PNG begins with.
    uint8_t start[8 + 8 + 13 + 4];
    if (file.readAt(0, start, sizeof start) != sizeof start) {
        ThrowCorrupt(file, "the file ends inside the header");
    }
    if (std::memcmp(start, kSignature.data(), kSignature.size()) != 0) {
        ThrowCorrupt(file, "bad signature");
    }
    if (BigEndian32(start + 12) != ChunkType("IHDR")) {
        ThrowCorrupt(file, "the first chunk is not IHDR");
    }
    // 17 bytes are the type and the 13 data bytes, from 12 up to the stored CRC at 29.
    if (crc32(0L, start + 12, 17) != BigEndian32(start + 29)) {
        ThrowCorrupt(file, "the header fails its checksum");
    }
    ParseHeader(file, start + 16, BigEndian32(start + 8), png);

    // `inImageData` stays true once an IDAT was recorded, and `imageDataEnded` follows at the next
    // chunk of another type. Both change only when image data is collected.
    bool inImageData = false;
    bool imageDataEnded = false;
    uint64_t offset = 8 + 8 + 13 + 4;
    for (;;) {
        // Once image data has been found, a file cut short after it ends there, as libpng and
        // viewers take it: whether the image data is whole is for the data itself to show.
        uint8_t chunkHead[8];
        if (file.readAt(offset, chunkHead, 8) != 8) {
            if (inImageData) {
                return png;
            }
            ThrowCorrupt(file, "the file ends before the image data");
        }
        const uint32_t length = BigEndian32(chunkHead);
        const uint32_t type = BigEndian32(chunkHead + 4);
        const uint64_t dataOffset = offset + 8;
        // The sum is formed in 64 bits, so a length near 4 GB cannot wrap around and look as if it
        // fitted.
        const bool pastTheEnd = dataOffset + length + 4 > file.size();
        // Must come before the two throwing checks below, which would otherwise reject a file
        // whose image data is already recorded because of a broken trailing chunk. An IDAT that is
        // itself cut off still reaches them and throws.
        if (inImageData && type != ChunkType("IDAT") && (pastTheEnd || length > kMaxChunkLength)) {
            return png;
        }
        if (length > kMaxChunkLength) {
            ThrowCorrupt(file, "invalid chunk length");
        }
        if (pastTheEnd) {
            ThrowCorrupt(file, "a chunk runs past the end of the file");
        }
        if (type == ChunkType("IDAT")) {
            if (png.colorType == Palette && png.palette.empty()) {
                ThrowCorrupt(file, "palette image without a palette");
            }
            if (!collectImageData) {
                return png;
            }
            // IDAT chunks must follow one another directly: IDAT, tEXt, IDAT throws at the second
            // IDAT.
            if (imageDataEnded) {
                ThrowCorrupt(file, "the image data is split by other chunks");
            }
            CheckCrc(file, offset, length);
            // Only the position and length are kept, so the compressed data stays in the file.
            png.imageData.emplace_back(dataOffset, length);
            inImageData = true;
        } else {
            if (inImageData) {
                imageDataEnded = true;
            }
            if (type == ChunkType("IEND")) {
                if (!inImageData) {
                    ThrowCorrupt(file, "no image data");
                }
                return png;
            }
            if (type == ChunkType("PLTE") && !inImageData) {
                // An entry is three bytes, so a valid palette has 3 to 768 bytes in multiples of
                // 3.
                if (length == 0 || length % 3 != 0 || length / 3 > 256) {
                    ThrowCorrupt(file, "invalid palette");
                }
                png.palette = ReadChunkData(file, dataOffset, length);
                // Entries beyond what the bit depth can index are never used; libpng drops
                // them too.
                if (png.colorType == Palette) {
                    // 3 << bitDepth is the byte size of a full palette: at depth 2 it is 12 bytes,
                    // or 4 entries. Taking the minimum means a shorter palette is not padded.
                    png.palette.resize(
                        std::min<size_t>(png.palette.size(), size_t{3} << png.bitDepth));
                }
            } else if (type == ChunkType("tRNS") && !inImageData) {
                png.hasTransparency = true;
            } else if (type == ChunkType("pHYs") && length == 9 && !inImageData) {
                const std::vector<uint8_t> phys = ReadChunkData(file, dataOffset, length);
                // Two 4-byte densities and a unit byte make up the 9 bytes required above.
                png.pixelsPerUnitX = BigEndian32(phys.data());
                png.pixelsPerUnitY = BigEndian32(phys.data() + 4);
                png.unitIsMetre = phys[8] == 1;
            } else if (type == ChunkType("iCCP") && !inImageData && !png.hasIccProfile) {
                // Set even when the profile is not kept, so callers learn that one exists, and a
                // later iCCP chunk is ignored.
                png.hasIccProfile = true;
                if (collectImageData && length <= kMaxKeptChunk) {
                    std::vector<uint8_t> iccp = ReadChunkData(file, dataOffset, length);
                    const auto nameEnd = std::find(iccp.begin(), iccp.end(), uint8_t{0});
                    // The data is a zero-terminated name, a method byte and the compressed
                    // profile. The end test must precede nameEnd[1], because the name's zero may
                    // be the last byte. A chunk of another form leaves compressedIcc empty instead
                    // of throwing.
                    if (nameEnd != iccp.end() && nameEnd + 1 != iccp.end() && nameEnd[1] == 0) {
                        png.compressedIcc.assign(nameEnd + 2, iccp.end());
                    }
                }
            } else if (type == ChunkType("eXIf") && !inImageData && length <= kMaxKeptChunk) {
                // Only before the image data, where viewers honour it too.
                const std::vector<uint8_t> exif = ReadChunkData(file, dataOffset, length);
                png.orientation =
                    jpeg::ReadExifFactsFromTiffData(exif.data(), exif.size()).orientation;
            } else if (type == ChunkType("IHDR")) {
                ThrowCorrupt(file, "a second IHDR");
            }
        }
        // Skips the data and the 4-byte CRC. Each round moves at least 12 bytes on, so even empty
        // chunks bring the loop to an end.
        offset = dataOffset + length + 4;
    }
}

} // namespace nimbra::imaging::png
