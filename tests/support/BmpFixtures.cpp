/*
 * Builds BMP files in memory from a set of options, together with the pixels a viewer should show
 * for them. The encoder first works out the header, palette and data offsets, then fills the
 * stored rows and the expected image in one loop over the pixels, and only then writes the
 * headers, the palette, the data and any profile. Because the headers state offsets worked out
 * before the palette is written, the length reached is checked against them before the data is
 * appended. The pattern comes from pixel coordinates alone, so equal options give equal bytes.
 */
#include "BmpFixtures.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <stdexcept>

namespace nimbra::test {

namespace {

// Little-endian, as BMP fields are stored; bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// Overwrites four bytes that must already be in `out`; the file size needs this, being known only
// once everything is appended.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The size doubles as the header's first field, by which readers tell the kinds apart.
uint32_t HeaderBytes(BmpHeaderKind kind) {
    switch (kind) {
    case BmpHeaderKind::Core:
        return 12;
    case BmpHeaderKind::Info:
        return 40;
    case BmpHeaderKind::V4:
        return 108;
    case BmpHeaderKind::V5:
        return 124;
    }
    return 40;
}

// Run-length data holds palette indices too, so both storages need a palette.
bool UsesPalette(const BmpOptions& o) {
    return o.storage == BmpStorage::Palette || o.storage == BmpStorage::Rle;
}

// The palette entry count and colours (B, G, R order as stored, a distinct colour each).
std::vector<std::array<uint8_t, 3>> MakePalette(const BmpOptions& o) {
    const uint32_t capacity = 1u << o.bitsPerPixel;
    const uint32_t count = o.paletteColours == 0 ? capacity : o.paletteColours;
    std::vector<std::array<uint8_t, 3>> palette(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The green byte, 255 - i, differs for each of up to 256 entries, so a wrong index always
        // shows as a wrong colour. Entry 1 is {10, 254, 129}.
        palette[i] = {static_cast<uint8_t>(i * 7 + 3), static_cast<uint8_t>(255 - i),
                      static_cast<uint8_t>(i * 29 + 100)};
    }
    return palette;
}

// Palette indices of the pattern: runs of equal pixels mixed with changing ones, so run-length
// data gets both encoded and absolute runs.
uint8_t IndexAt(uint32_t x, uint32_t y, uint32_t colours) {
    // The first six columns hold one index per row, which gives a long run. Further right the
    // index moves with x: row 0 with 256 colours continues 10, 11, 13, 15, 16, 55, 60.
    const uint32_t value = (x < 6) ? (y % colours) : ((x * 5 + y * 3) / ((x % 11 < 4) ? 1 : 3));
    return static_cast<uint8_t>(value % colours);
}

struct Rgba {
    uint8_t r, g, b, a;
};

// The casts wrap modulo 256, so neighbouring pixels differ strongly: pixel (1, 0) is 37, 5, 236.
// The alpha chosen here reaches the file only through a non-zero alpha mask.
Rgba ColourAt(uint32_t x, uint32_t y, const BmpOptions& o) {
    Rgba c{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * 5 + y * 53),
           static_cast<uint8_t>(255 - x * 19 - y * 3), 255};
    switch (o.alpha) {
    case BmpOptions::Alpha::Varying:
        c.a = static_cast<uint8_t>(x * 23 + y * 41);
        break;
    case BmpOptions::Alpha::AllZero:
        c.a = 0;
        break;
    case BmpOptions::Alpha::AllOpaque:
        c.a = 255;
        break;
    }
    return c;
}

// Scales 0..255 to the range of the mask, rounding to nearest, and shifts it into place. With mask
// 0x7C00 the value 128 becomes (128 * 31 + 127) / 255 = 16, stored as 0x4000. The mask must be one
// unbroken group of bits.
uint32_t ToField(uint8_t value, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const uint32_t maximum = mask >> shift;
    return ((value * maximum + 127) / 255) << shift;
}

// The way back from ToField, also rounded to nearest; numerator and divisor are doubled so that
// half of `maximum` can be added exactly. The 16 stored for 128 in five bits reads back as 132, so
// narrow fields do not return the original value.
uint8_t FromField(uint32_t pixel, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const uint32_t maximum = mask >> shift;
    return static_cast<uint8_t>((((pixel & mask) >> shift) * 255 * 2 + maximum) / (maximum * 2));
}

// Without BitFields the layout is fixed by the depth: 5-5-5 for 16 bits, otherwise one byte per
// colour. The alpha mask is then 0, which leaves the spare bits 0.
std::array<uint32_t, 4> EffectiveMasks(const BmpOptions& o) {
    if (o.storage == BmpStorage::BitFields) {
        return o.masks;
    }
    if (o.bitsPerPixel == 16) {
        return {0x7C00, 0x03E0, 0x001F, 0};
    }
    return {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
}

// Whether a viewer shows the alpha of these options (see the reader's rule).
bool ShowsAlpha(const BmpOptions& o) {
    // With one alpha value for all pixels the expected image has three channels, although the
    // alpha bits are still written to the file.
    return o.storage == BmpStorage::BitFields && o.masks[3] != 0 &&
           o.alpha == BmpOptions::Alpha::Varying;
}

// Writes `count` pixels that form no long run. An absolute run is a 0, the count and the pixels,
// and needs at least three of them, because 0 followed by 0, 1 or 2 means end of line, end of
// bitmap or delta.
void PutRun(std::vector<uint8_t>& out, const std::vector<uint8_t>& row, size_t begin, size_t count,
            bool fourBit) {
    if (count >= 3 && !fourBit) {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(count));
        for (size_t i = 0; i < count; ++i) {
            out.push_back(row[begin + i]);
        }
        // Absolute runs are padded to an even number of bytes; without this the reader would take
        // the next code from the wrong place.
        if (count % 2 != 0) {
            out.push_back(0);
        }
        return;
    }
    if (count >= 3) {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(count));
        // Two pixels share a byte, the left one in the high nibble. Five pixels take three bytes,
        // the last with an empty low nibble, and then one byte of padding.
        const size_t bytes = (count + 1) / 2;
        for (size_t i = 0; i < bytes; ++i) {
            const uint8_t high = row[begin + 2 * i];
            const uint8_t low = 2 * i + 1 < count ? row[begin + 2 * i + 1] : 0;
            out.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        if (bytes % 2 != 0) {
            out.push_back(0);
        }
        return;
    }
    // One or two pixels as encoded runs; RLE4 alternates the two nibbles of one run.
    if (fourBit) {
        const uint8_t second = count == 2 ? row[begin + 1] : 0;
        out.push_back(static_cast<uint8_t>(count));
        out.push_back(static_cast<uint8_t>(row[begin] << 4 | second));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out.push_back(1);
        out.push_back(row[begin + i]);
    }
}

// Run-length codes of one row: runs of three or more equal pixels encoded, the rest absolute.
void EncodeRleRow(std::vector<uint8_t>& out, const std::vector<uint8_t>& row, size_t from,
                  bool fourBit) {
    // Pixels from here up to x are passed over but not yet written; they go out when a long run or
    // the end of the row is reached.
    size_t literalStart = from;
    size_t x = from;
    while (x < row.size()) {
        size_t run = 1;
        // The count is a single byte, so a longer run is split: 300 equal pixels become 255 and
        // 45.
        while (x + run < row.size() && row[x + run] == row[x] && run < 255) {
            ++run;
        }
        if (run >= 3) {
            // The pending pixels lie left of the run and must be written before it. Pieces of at
            // most 254 fit the count byte, and a remainder of one or two becomes encoded runs in
            // PutRun.
            for (size_t start = literalStart; start < x;) {
                const size_t count = std::min<size_t>(x - start, 254);
                PutRun(out, row, start, count, fourBit);
                start += count;
            }
            out.push_back(static_cast<uint8_t>(run));
            // RLE4 alternates the two nibbles over a run, so both carry the same index.
            out.push_back(fourBit ? static_cast<uint8_t>(row[x] << 4 | row[x]) : row[x]);
            x += run;
            literalStart = x;
        } else {
            // One or two equal pixels stay pending and join the next absolute run.
            x += run;
        }
    }
    // What follows the last long run. Row 0 of a 13-pixel, 256-colour image ends up as 6 0, then 0
    // 7 10 11 13 15 16 55 60 and a padding 0.
    for (size_t start = literalStart; start < row.size();) {
        const size_t count = std::min<size_t>(row.size() - start, 254);
        PutRun(out, row, start, count, fourBit);
        start += count;
    }
}

} // namespace

std::vector<uint8_t> EncodeBmp(const BmpOptions& o, SourceImage* source) {
    const bool palette = UsesPalette(o);
    const auto colours = palette ? MakePalette(o) : std::vector<std::array<uint8_t, 3>>{};
    const auto masks = EffectiveMasks(o);
    const uint32_t headerBytes = HeaderBytes(o.header);
    // Only the 40-byte header is followed by separate masks; V4 and V5 have fields for them
    // inside.
    const bool masksAfterHeader =
        o.storage == BmpStorage::BitFields && o.header == BmpHeaderKind::Info;
    const uint32_t entryBytes = o.header == BmpHeaderKind::Core ? 3 : 4;
    // 14 is the size of the file header. An Info header with an alpha mask puts the palette
    // position at 14 + 40 + 16 = 70.
    const uint32_t paletteOffset = 14 + headerBytes + (masksAfterHeader ? (masks[3] ? 16 : 12) : 0);
    const uint32_t dataOffset = paletteOffset + static_cast<uint32_t>(colours.size()) * entryBytes;

    SourceImage pixels;
    pixels.width = o.width;
    pixels.height = o.height;
    pixels.channels = ShowsAlpha(o) ? 4 : 3;
    pixels.samples.resize(size_t{o.width} * o.height * static_cast<size_t>(pixels.channels));
    std::vector<uint8_t> data;
    // Rows are padded to whole 32-bit units: 13 pixels of 24 bits are 312 bits, which take 40
    // bytes.
    const uint32_t stride = (o.width * static_cast<uint32_t>(o.bitsPerPixel) + 31) / 32 * 4;
    const bool fourBit = o.bitsPerPixel == 4;
    for (uint32_t stored = 0; stored < o.height; ++stored) {
        // BMP rows run from the bottom up unless marked otherwise, so with height 7 the first
        // stored row is y = 6. The expected samples are placed by y and stay top row first either
        // way.
        const uint32_t y = o.topDown ? stored : o.height - 1 - stored;
        std::vector<uint8_t> row(stride, 0);
        std::vector<uint8_t> indices(o.width);
        for (uint32_t x = 0; x < o.width; ++x) {
            uint16_t* shown =
                &pixels.samples[(size_t{y} * o.width + x) * static_cast<size_t>(pixels.channels)];
            if (palette) {
                uint8_t index = IndexAt(x, y, static_cast<uint32_t>(colours.size()));
                if (o.storage == BmpStorage::Rle && o.rleDelta && stored == 0 && x < 3) {
                    index = 0; // skipped by the delta below
                }
                indices[x] = index;
                const int bpp = o.bitsPerPixel;
                const size_t bit = size_t{x} * static_cast<size_t>(bpp);
                // The leftmost pixel takes the highest bits: at 4 bits per pixel, x = 0 is shifted
                // by 4 and x = 1 by 0. Run-length data is made from `indices` instead of this
                // packed row.
                row[bit / 8] |= static_cast<uint8_t>(index << (8 - bpp - bit % 8));
                // Palette entries are stored B, G, R and the expected samples R, G, B.
                shown[0] = colours[index][2];
                shown[1] = colours[index][1];
                shown[2] = colours[index][0];
                continue;
            }
            const Rgba c = ColourAt(x, y, o);
            if (o.bitsPerPixel == 24) {
                row[3 * x] = c.b;
                row[3 * x + 1] = c.g;
                row[3 * x + 2] = c.r;
                shown[0] = c.r;
                shown[1] = c.g;
                shown[2] = c.b;
                continue;
            }
            const uint32_t value = ToField(c.r, masks[0]) | ToField(c.g, masks[1]) |
                                   ToField(c.b, masks[2]) | ToField(c.a, masks[3]);
            const size_t bytes = static_cast<size_t>(o.bitsPerPixel / 8);
            for (size_t i = 0; i < bytes; ++i) {
                row[x * bytes + i] = static_cast<uint8_t>(value >> (8 * i));
            }
            // The expected sample is read back from the packed value, so it includes the rounding
            // of narrow masks.
            shown[0] = FromField(value, masks[0]);
            shown[1] = FromField(value, masks[1]);
            shown[2] = FromField(value, masks[2]);
            if (pixels.channels == 4) {
                shown[3] = FromField(value, masks[3]);
            }
        }
        if (o.storage == BmpStorage::Rle) {
            size_t from = 0;
            if (o.rleDelta && stored == 0) {
                // Delta code: move three pixels right and no rows. Encoding then starts at x = 3,
                // which needs a width of at least 3.
                data.insert(data.end(), {0, 2, 3, 0});
                from = 3;
            }
            EncodeRleRow(data, indices, from, fourBit);
            // End of line, after every row; the end of bitmap code follows the last one.
            data.insert(data.end(), {0, 0});
        } else {
            data.insert(data.end(), row.begin(), row.end());
        }
    }
    if (o.storage == BmpStorage::Rle) {
        data.insert(data.end(), {0, 1});
    }

    // A profile goes behind the pixel data, so its place depends on the encoded size.
    const size_t profileOffset = dataOffset + data.size();
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 0); // file size, set below
    Put32(out, 0);
    Put32(out, dataOffset);
    Put32(out, headerBytes);
    // A negative height marks rows stored from the top down.
    const int32_t height =
        o.topDown ? -static_cast<int32_t>(o.height) : static_cast<int32_t>(o.height);
    if (o.header == BmpHeaderKind::Core) {
        Put16(out, o.width);
        Put16(out, o.height);
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(o.bitsPerPixel));
    } else {
        Put32(out, o.width);
        Put32(out, static_cast<uint32_t>(height));
        Put16(out, 1);
        Put16(out, static_cast<uint32_t>(o.bitsPerPixel));
        uint32_t compression = 0;
        if (o.storage == BmpStorage::Rle) {
            // 1 is RLE8, 2 is RLE4, 3 is bit masks, and 6 is bit masks with a fourth one for alpha
            // behind the header. V4 and V5 stay at 3, as their alpha mask has its own field.
            compression = fourBit ? 2 : 1;
        } else if (o.storage == BmpStorage::BitFields) {
            compression = (masksAfterHeader && masks[3] != 0) ? 6 : 3;
        }
        Put32(out, compression);
        Put32(out, static_cast<uint32_t>(data.size()));
        Put32(out, static_cast<uint32_t>(o.xPixelsPerMetre));
        Put32(out, static_cast<uint32_t>(o.yPixelsPerMetre));
        Put32(out, palette ? static_cast<uint32_t>(colours.size()) : 0);
        Put32(out, 0);
        if (o.header == BmpHeaderKind::V4 || o.header == BmpHeaderKind::V5) {
            for (uint32_t mask : masks) {
                Put32(out, o.storage == BmpStorage::BitFields ? mask : 0);
            }
            const bool embedded = o.header == BmpHeaderKind::V5 && !o.iccProfile.empty();
            Put32(out, embedded ? 0x4D424544 : 0x73524742); // 'MBED' or 'sRGB'
            out.resize(out.size() + 36 + 12, 0);            // endpoints, gamma
            if (o.header == BmpHeaderKind::V5) {
                Put32(out, 4); // intent
                // The profile offset counts from the start of the info header, hence less the 14
                // bytes of the file header.
                Put32(out, embedded ? static_cast<uint32_t>(profileOffset - 14) : 0);
                Put32(out, embedded ? static_cast<uint32_t>(o.iccProfile.size()) : 0);
                Put32(out, 0);
            }
        } else if (masksAfterHeader) {
            // Must write as many masks as paletteOffset allowed for, or the check below throws.
            for (size_t i = 0; i < (masks[3] ? 4u : 3u); ++i) {
                Put32(out, masks[i]);
            }
        }
    }
    for (const auto& entry : colours) {
        out.insert(out.end(), entry.begin(), entry.end());
        // Outside the Core header each palette entry has a fourth, reserved byte.
        if (entryBytes == 4) {
            out.push_back(0);
        }
    }
    // The header already states dataOffset; a mismatch would make readers take pixels from the
    // wrong place.
    if (out.size() != dataOffset) {
        throw std::logic_error("BMP fixture layout is inconsistent");
    }
    out.insert(out.end(), data.begin(), data.end());
    if (o.header == BmpHeaderKind::V5) {
        out.insert(out.end(), o.iccProfile.begin(), o.iccProfile.end());
    }
    Set32(out, 2, static_cast<uint32_t>(out.size()));
    if (source != nullptr) {
        *source = std::move(pixels);
    }
    return out;
}

SourceImage WriteBmp(const std::string& path, const BmpOptions& options) {
    SourceImage pixels;
    WriteFileBytes(path, EncodeBmp(options, &pixels));
    return pixels;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here as well, since writing to it leaves the
    // stream failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace nimbra::test
