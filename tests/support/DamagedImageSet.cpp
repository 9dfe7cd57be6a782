/*
 * Writes a set of damaged images in many formats and returns the name and path of each. Every
 * sound image is first written to a temporary subfolder by its fixture writer and read back as
 * bytes. Each damage is then applied to a fresh copy of those bytes, and the result is saved in
 * the target folder. PNG files get one more variant, whose chunk checksum is recomputed so that
 * the damage shows only on inflating. The subfolder is removed at the end, so the returned paths
 * all lead to damaged files.
 */
#include "DamagedImageSet.h"

#include "BmpFixtures.h"
#include "GifFixtures.h"
#include "Jbig2Fixtures.h"
#include "Jp2Fixtures.h"
#include "JpegFixtures.h"
#include "PdfTools.h"
#include "PngFixtures.h"
#include "TiffFixtures.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <zlib.h>

namespace nimbra::test {

namespace {

using Bytes = std::vector<uint8_t>;

struct SoundImage {
    const char* name;
    const char* extension;
    std::function<void(const std::string& path)> write;
};

// TIFF and BMP options have members without defaults, so the fixtures are set up field by field.
void WriteTiffImage(const std::string& path, TiffCompression compression) {
    TiffOptions options;
    options.width = 64;
    options.height = 48;
    options.compression = compression;
    options.rowsPerStrip = 16;
    // Group 4 fax coding works on black and white only, hence one bit per sample.
    if (compression == TiffCompression::CcittG4) {
        options.width = 200;
        options.height = 100;
        options.bitsPerSample = 1;
        options.colour = TiffColour::MinIsWhite;
        options.rowsPerStrip = 0;
    }
    WriteTiff(path, options);
}

void WriteBmpImage(const std::string& path, BmpStorage storage) {
    BmpOptions options;
    options.width = 48;
    options.height = 32;
    options.storage = storage;
    // Eight bits select RLE8 for run-length data; plain colour uses 24.
    options.bitsPerPixel = storage == BmpStorage::Rle ? 8 : 24;
    WriteBmp(path, options);
}

// Large enough that every damage below lands in the image data, small enough to stay quick.
std::vector<SoundImage> SoundImages() {
    return {
        {"jpeg baseline", "jpg",
         [](const std::string& p) { WriteJpeg(p, {.width = 96, .height = 64}); }},
        {"jpeg progressive", "jpg",
         [](const std::string& p) {
             WriteJpeg(p, {.width = 96, .height = 64, .progressive = true});
         }},
        {"png rgb", "png", [](const std::string& p) { WritePng(p, {.width = 64, .height = 48}); }},
        {"png rgba", "png",
         [](const std::string& p) {
             WritePng(p, {.width = 64, .height = 48, .color = PngColor::Rgba});
         }},
        {"png interlaced", "png",
         [](const std::string& p) {
             WritePng(p, {.width = 64, .height = 48, .interlaced = true});
         }},
        {"tiff plain", "tif",
         [](const std::string& p) { WriteTiffImage(p, TiffCompression::None); }},
        {"tiff lzw", "tif", [](const std::string& p) { WriteTiffImage(p, TiffCompression::Lzw); }},
        {"tiff jpeg", "tif",
         [](const std::string& p) { WriteTiffImage(p, TiffCompression::Jpeg); }},
        {"tiff fax", "tif",
         [](const std::string& p) { WriteTiffImage(p, TiffCompression::CcittG4); }},
        {"bmp rgb", "bmp", [](const std::string& p) { WriteBmpImage(p, BmpStorage::Rgb); }},
        {"bmp rle", "bmp", [](const std::string& p) { WriteBmpImage(p, BmpStorage::Rle); }},
        {"gif", "gif",
         [](const std::string& p) { WriteGif(p, {.width = 64, .height = 48, .colorBits = 4}); }},
        {"jpeg 2000 file", "jp2",
         [](const std::string& p) { WriteJp2(p, {.width = 64, .height = 48}); }},
        {"jpeg 2000 codestream", "j2k",
         [](const std::string& p) {
             WriteJp2(p, {.width = 64, .height = 48, .codestream = true});
         }},
        {"jbig2", "jb2",
         [](const std::string& p) { WriteJbig2(p, {.width = 300, .height = 200}); }},
    };
}

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
};

// Damages that need no knowledge of the format. Each edits the bytes in place and expects them not
// to be empty.
std::vector<Damage> Damages() {
    const auto cutTo = [](size_t quarters) {
        // Multiplying before dividing loses less to rounding: three quarters of 1001 bytes are
        // 750. `quarters` is captured by value because the returned function outlives this call.
        return [quarters](Bytes& b) { b.resize(b.size() * quarters / 4); };
    };
    return {
        {"cut to a quarter", cutTo(1)},
        {"cut to half", cutTo(2)},
        {"cut to three quarters", cutTo(3)},
        {"last byte missing", [](Bytes& b) { b.pop_back(); }},
        {"bytes overwritten in the middle",
         [](Bytes& b) {
             // Overwrites up to 16 bytes from the middle on; the second bound stops at the end of
             // a very short file.
             for (size_t i = b.size() / 2; i < b.size() / 2 + 16 && i < b.size(); ++i) {
                 b[i] = 0x5a;
             }
         }},
        {"second half zeroed",
         [](Bytes& b) { std::fill(b.begin() + std::ptrdiff_t(b.size() / 2), b.end(), 0); }},
    };
}

// PNG stores chunk lengths and checksums with the high byte first.
uint32_t BigEndian32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

void PutBigEndian32(Bytes& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        b[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
    }
}

// Overwrites the middle of the first IDAT chunk's compressed data and sets the chunk's checksum
// to match, so that only inflating the data shows the damage.
Bytes WithBrokenPngDataStream(Bytes png) {
    // Chunks start after the 8-byte signature. Each has a length, a type, its data and a checksum,
    // so 12 bytes besides the data, and the loop needs at least that many left.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = BigEndian32(png, at);
        if (std::equal(png.begin() + std::ptrdiff_t(at + 4), png.begin() + std::ptrdiff_t(at + 8),
                       "IDAT")) {
            // Leaves the two zlib header bytes alone and changes up to eight bytes from about a
            // third of the way in. For 300 bytes of data these are bytes 102 to 109. XOR with a
            // non-zero value changes every byte it touches, whatever it held.
            for (size_t i = length / 3; i < length / 3 + 8 && i + 2 < length; ++i) {
                png[at + 8 + 2 + i] ^= 0xa5;
            }
            // The checksum covers the type and the data but not the length field, so it starts at
            // `at + 4` and spans length + 4 bytes.
            const uLong crc = crc32(0, png.data() + at + 4, uInt(length + 4));
            PutBigEndian32(png, at + 8 + length, uint32_t(crc));
            return png;
        }
        at += 12 + length;
    }
    throw std::invalid_argument("no IDAT chunk");
}

// Turns spaces and colons into hyphens: "gif: cut to half" becomes "gif--cut-to-half.gif". Other
// characters, such as commas, stay.
std::string FileName(const std::string& name, const char* extension) {
    std::string file = name;
    for (char& c : file) {
        if (c == ' ' || c == ':') {
            c = '-';
        }
    }
    return file + "." + extension;
}

} // namespace

std::vector<DamagedImage> WriteDamagedImageSet(const std::string& folder) {
    std::vector<DamagedImage> set;
    const std::string sound = folder + "/sound";
    // Creates `folder` too if it does not exist yet.
    std::filesystem::create_directories(sound);
    for (const SoundImage& image : SoundImages()) {
        const std::string soundPath = sound + "/" + FileName(image.name, image.extension);
        image.write(soundPath);
        const Bytes bytes = ReadFileBytes(soundPath);
        std::vector<std::pair<std::string, Bytes>> damaged;
        for (const Damage& damage : Damages()) {
            // A copy for each damage keeps them from adding up.
            Bytes copy = bytes;
            damage.apply(copy);
            damaged.emplace_back(damage.name, std::move(copy));
        }
        // Compared as a std::string, since comparing the pointers would not compare the text.
        if (std::string(image.extension) == "png") {
            damaged.emplace_back("data stream broken, checksums right",
                                 WithBrokenPngDataStream(bytes));
        }
        for (auto& [damage, content] : damaged) {
            // Image and damage names together are unique, so no file overwrites another, even
            // where images share an extension.
            const std::string name = std::string(image.name) + ": " + damage;
            const std::string path = folder + "/" + FileName(name, image.extension);
            WriteFileBytes(path, content);
            set.push_back({name, path});
        }
    }
    // Only damaged files may remain, in case a caller goes through the whole folder.
    std::filesystem::remove_all(sound);
    return set;
}

} // namespace nimbra::test
