/*
 * Writes TIFF files through libtiff from computed samples, damages them on request and decodes
 * them with libtiff for reference. For each page MakeSamples computes the pixels, SetTags
 * describes them, and WriteStrips or WriteTiles stores them before TIFFWriteDirectory closes the
 * page. That order matters, as libtiff needs the tags to lay out and compress the data and starts
 * the next page with a cleared set. The writers return the stored samples, which JPEG compression
 * keeps only approximately. Failures that are checked go through Require and end as exceptions,
 * with the TIFF handle closed by its owner.
 */
#include "TiffFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <tiffio.h>

namespace nimbra::test {

namespace {

// Closing also finishes the file, so what the writers produced is complete once their TiffPtr goes
// out of scope.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Turns libtiff's return codes into exceptions; `what` names the step that failed.
void Require(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error("TIFF fixture: " + what);
    }
}

// Counts colour samples only; MakeSamples adds the alpha. RGB, CIE Lab and YCbCr share the default
// of 3.
int ColourSamples(TiffColour colour) {
    switch (colour) {
    case TiffColour::MinIsWhite:
    case TiffColour::MinIsBlack:
    case TiffColour::Palette:
        return 1;
    case TiffColour::Cmyk:
        return 4;
    default:
        return 3;
    }
}

uint16_t Photometric(TiffColour colour) {
    switch (colour) {
    case TiffColour::MinIsWhite:
        return PHOTOMETRIC_MINISWHITE;
    case TiffColour::MinIsBlack:
        return PHOTOMETRIC_MINISBLACK;
    case TiffColour::Rgb:
        return PHOTOMETRIC_RGB;
    case TiffColour::Palette:
        return PHOTOMETRIC_PALETTE;
    case TiffColour::Cmyk:
        return PHOTOMETRIC_SEPARATED;
    case TiffColour::CieLab:
        return PHOTOMETRIC_CIELAB;
    case TiffColour::YCbCr:
        return PHOTOMETRIC_YCBCR;
    }
    return PHOTOMETRIC_RGB;
}

uint16_t CompressionTag(TiffCompression compression) {
    switch (compression) {
    case TiffCompression::None:
        return COMPRESSION_NONE;
    case TiffCompression::Lzw:
        return COMPRESSION_LZW;
    case TiffCompression::Deflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::PackBits:
        return COMPRESSION_PACKBITS;
    case TiffCompression::Jpeg:
        return COMPRESSION_JPEG;
    case TiffCompression::CcittRle:
        return COMPRESSION_CCITTRLE;
    // Both Group 3 variants have the same tag value. What tells them apart is the 2-D bit in the
    // options that SetTags writes.
    case TiffCompression::CcittG3:
    case TiffCompression::CcittG3TwoD:
        return COMPRESSION_CCITTFAX3;
    case TiffCompression::CcittG4:
        return COMPRESSION_CCITTFAX4;
    }
    return COMPRESSION_NONE;
}

// The stored samples: a pattern, with alpha that covers 0, the maximum and values between,
// premultiplied colour where the alpha is associated.
SourceImage MakeSamples(const TiffOptions& o) {
    SourceImage image;
    image.width = o.width;
    image.height = o.height;
    const int colours = ColourSamples(o.colour);
    const bool extra = o.alpha != TiffAlpha::None;
    image.channels = colours + (extra ? 1 : 0);
    image.bitDepth = o.bitsPerSample;
    // The largest sample value, 255 at 8 bits. Samples are held as uint16_t, so the depth can be
    // 16 at most.
    const uint32_t maximum = (uint32_t{1} << o.bitsPerSample) - 1;
    image.samples.resize(size_t{o.width} * o.height * static_cast<size_t>(image.channels));
    for (uint32_t y = 0; y < o.height; ++y) {
        for (uint32_t x = 0; x < o.width; ++x) {
            uint16_t* pixel =
                &image.samples[(size_t{y} * o.width + x) * static_cast<size_t>(image.channels)];
            uint32_t alpha = maximum;
            if (extra) {
                // Columns 0 and 1 of each five are fully transparent and fully opaque, so images
                // at least two pixels wide contain both extremes. The rest uses pattern channel 9,
                // which no colour uses, so alpha does not simply repeat a colour.
                alpha = (x % 5 == 0)   ? 0
                        : (x % 5 == 1) ? maximum
                                       : PatternSample(x, y, 9, o.bitsPerSample);
                pixel[colours] = static_cast<uint16_t>(alpha);
            }
            for (int c = 0; c < colours; ++c) {
                uint32_t value = o.photo ? PhotoSample(x, y, c, o.bitsPerSample)
                                         : PatternSample(x, y, c, o.bitsPerSample);
                if (o.alpha == TiffAlpha::Associated) {
                    // Adding half the maximum rounds the division: 200 at alpha 128 of 255 gives
                    // (25600 + 127) / 255 = 100. At 16 bits the largest sum, 65535 * 65535 +
                    // 32767, still fits into 32 bits.
                    value = (value * alpha + maximum / 2) / maximum;
                }
                pixel[c] = static_cast<uint16_t>(value);
            }
        }
    }
    if (o.colour == TiffColour::Palette) {
        // One entry for each value the depth can hold, so an index from the pattern needs no
        // reduction. The casts wrap modulo 256: entry 20 is (89, 195, 228).
        const size_t entries = size_t{1} << o.bitsPerSample;
        for (size_t i = 0; i < entries; ++i) {
            image.palette.push_back(static_cast<uint8_t>(i * 17 + 5));
            image.palette.push_back(static_cast<uint8_t>(255 - i * 3));
            image.palette.push_back(static_cast<uint8_t>(i * 101));
        }
    }
    return image;
}

// `count` samples from `first` on of the source, laid out as libtiff takes them: 16-bit samples
// in the machine's byte order, smaller ones packed most significant bit first.
std::vector<uint8_t> PackNative(const std::vector<uint16_t>& values, int bits) {
    // libtiff swaps the bytes itself when the file's order is not the machine's. Swapping here as
    // well would undo that for big-endian files.
    if (bits == 16) {
        std::vector<uint8_t> out(values.size() * 2);
        std::memcpy(out.data(), values.data(), out.size());
        return out;
    }
    std::vector<uint8_t> out((values.size() * static_cast<size_t>(bits) + 7) / 8, 0);
    size_t bit = 0;
    for (uint16_t value : values) {
        for (int k = bits - 1; k >= 0; --k, ++bit) {
            if ((value >> k) & 1) {
                out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        }
    }
    return out;
}

// Positions outside the image give 0. WriteTiles counts on this for tiles that reach past the
// right or bottom edge: in an image 20 wide, the second tile of 16 has 4 real columns and 12 of
// zeros.
std::vector<uint16_t> RowValues(const SourceImage& image, uint32_t y, uint32_t x0, uint32_t count,
                                int firstChannel, int channels) {
    std::vector<uint16_t> values;
    for (uint32_t x = x0; x < x0 + count; ++x) {
        for (int c = firstChannel; c < firstChannel + channels; ++c) {
            values.push_back(x < image.width && y < image.height ? image.sample(x, y, c) : 0);
        }
    }
    return values;
}

// The order of the calls matters in places: a codec's own tags exist only once the compression is
// set, the extra samples are checked against the samples per pixel, and the colour map's length
// comes from the bits per sample.
void SetTags(TIFF* tiff, const TiffOptions& o, const SourceImage& image) {
    const bool jpeg = o.compression == TiffCompression::Jpeg;
    Require(TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, o.width) == 1, "width");
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, o.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(o.bitsPerSample));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(image.channels));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, CompressionTag(o.compression));
    // JPEG data of an RGB image is stored as YCbCr, the usual form. The colour mode set below
    // makes libtiff accept RGB rows and convert them.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 jpeg && o.colour == TiffColour::Rgb ? PHOTOMETRIC_YCBCR : Photometric(o.colour));
    if (jpeg) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
        if (o.colour == TiffColour::Rgb) {
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    if (o.colour == TiffColour::YCbCr) {
        // TIFF's default is 2 by 2 subsampling, which would need the chroma samples grouped in
        // blocks. With 1 by 1 each pixel has its own three samples, as MakeSamples makes them.
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t{1}, uint16_t{1});
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 o.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, o.orientation);
    if (o.reducedResolution) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    }
    // The rows are still handed over most significant bit first; libtiff reverses the bits on
    // their way into the file.
    if (o.lsbFillOrder) {
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    }
    if (o.compression == TiffCompression::CcittG3 ||
        o.compression == TiffCompression::CcittG3TwoD) {
        uint32_t options = o.compression == TiffCompression::CcittG3TwoD ? GROUP3OPT_2DENCODING : 0;
        if (o.group3FillBits) {
            options |= GROUP3OPT_FILLBITS;
        }
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, options);
    }
    if (o.alpha != TiffAlpha::None) {
        const uint16_t type = o.alpha == TiffAlpha::Associated     ? EXTRASAMPLE_ASSOCALPHA
                              : o.alpha == TiffAlpha::Unassociated ? EXTRASAMPLE_UNASSALPHA
                                                                   : EXTRASAMPLE_UNSPECIFIED;
        // The one extra sample is the last channel of each pixel, where MakeSamples puts the
        // alpha.
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t{1}, &type);
    }
    if (o.colour == TiffColour::Cmyk) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    if (o.colour == TiffColour::Palette) {
        const size_t entries = image.palette.size() / 3;
        std::vector<uint16_t> red(entries), green(entries), blue(entries);
        // Scales 8-bit palette values to the map's 16-bit entries. With a factor of 257 and an
        // offset of 0, 200 becomes 51400 and 255 becomes 65535; with an offset of 100, 255 would
        // reach 65635 and is held at 65535.
        const auto entry = [&o](uint8_t value) {
            return static_cast<uint16_t>(
                std::min<uint32_t>(65535, value * o.colourMapFactor + o.colourMapOffset));
        };
        for (size_t i = 0; i < entries; ++i) {
            red[i] = entry(image.palette[3 * i]);
            green[i] = entry(image.palette[3 * i + 1]);
            blue[i] = entry(image.palette[3 * i + 2]);
        }
        // libtiff copies the three arrays during the call, so they may be local.
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // When the unit is absent, neither resolution is written either, so a reader meets a file with
    // no resolution at all.
    if (o.resolutionUnit != TiffResolutionUnit::Absent) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, o.xResolution);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, o.yResolution);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                     o.resolutionUnit == TiffResolutionUnit::None   ? RESUNIT_NONE
                     : o.resolutionUnit == TiffResolutionUnit::Inch ? RESUNIT_INCH
                                                                    : RESUNIT_CENTIMETER);
    }
    if (!o.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(o.iccProfile.size()),
                     o.iccProfile.data());
    }
    // The tile tags are what makes the page tiled, so the caller has to choose between WriteTiles
    // and WriteStrips by the same test. TIFF wants tile sides that are multiples of 16.
    if (o.tileSize != 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, o.tileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, o.tileSize);
    } else {
        // 0 rows puts the whole image into one strip. A height of 10 with 4 rows per strip gives
        // strips of 4, 4 and 2 rows.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, o.rowsPerStrip == 0 ? o.height : o.rowsPerStrip);
    }
}

// With separate planes each channel is written as an image of its own, one sample per pixel;
// otherwise there is a single plane with all channels. RGB with alpha is thus either 4 planes of 1
// channel or 1 plane of 4. Rows go out from top to bottom, as compressed strips can only be
// written in sequence.
void WriteStrips(TIFF* tiff, const TiffOptions& o, const SourceImage& image) {
    const int planes = o.separatePlanes ? image.channels : 1;
    const int perPlane = o.separatePlanes ? 1 : image.channels;
    for (int p = 0; p < planes; ++p) {
        for (uint32_t y = 0; y < o.height; ++y) {
            std::vector<uint8_t> row = PackNative(
                RowValues(image, y, 0, o.width, p * perPlane, perPlane), o.bitsPerSample);
            // libtiff reads a full scanline from the buffer whatever its length, so it must be at
            // least that long.
            row.resize(static_cast<size_t>(TIFFScanlineSize64(tiff)), 0);
            Require(TIFFWriteScanline(tiff, row.data(), y, static_cast<uint16_t>(p)) == 1,
                    "scanline");
        }
    }
}

// Splits channels into planes as WriteStrips does, but hands over whole tiles. Tiles at the edge
// have full size too, with the part outside the image filled with zeros by RowValues.
void WriteTiles(TIFF* tiff, const TiffOptions& o, const SourceImage& image) {
    const int planes = o.separatePlanes ? image.channels : 1;
    const int perPlane = o.separatePlanes ? 1 : image.channels;
    const uint32_t size = o.tileSize;
    for (int p = 0; p < planes; ++p) {
        for (uint32_t ty = 0; ty < o.height; ty += size) {
            for (uint32_t tx = 0; tx < o.width; tx += size) {
                std::vector<uint8_t> tile;
                for (uint32_t y = ty; y < ty + size; ++y) {
                    const std::vector<uint8_t> row = PackNative(
                        RowValues(image, y, tx, size, p * perPlane, perPlane), o.bitsPerSample);
                    // Rows are packed one by one and joined. A side that is a multiple of 16 makes
                    // each end on a whole byte: 16 one-bit samples are 2 bytes.
                    tile.insert(tile.end(), row.begin(), row.end());
                }
                // Returns the number of bytes written, or -1 on an error, unlike TIFFWriteScanline
                // with its 1.
                Require(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, static_cast<uint16_t>(p)) > 0,
                        "tile");
            }
        }
    }
}

} // namespace

// Repeats the same image on each of `o.pages` pages, so one SourceImage describes them all.
// WriteTiffPages is for pages that differ.
SourceImage WriteTiff(const std::string& path, const TiffOptions& o) {
    const SourceImage image = MakeSamples(o);
    // In libtiff's modes the second letter is the byte order: "b" means big-endian, not binary,
    // and "l" little-endian.
    TiffPtr tiff(TIFFOpen(path.c_str(), o.bigEndian ? "wb" : "wl"));
    Require(tiff != nullptr, "cannot create " + path);
    for (int page = 0; page < o.pages; ++page) {
        // Set again for each page because TIFFWriteDirectory clears them.
        SetTags(tiff.get(), o, image);
        if (o.tileSize != 0) {
            WriteTiles(tiff.get(), o, image);
        } else {
            WriteStrips(tiff.get(), o, image);
        }
        Require(TIFFWriteDirectory(tiff.get()) == 1, "directory");
    }
    return image;
}

// Returns one image per page, in page order. Byte order belongs to the whole file, so only the
// first page's bigEndian counts.
std::vector<SourceImage> WriteTiffPages(const std::string& path,
                                        const std::vector<TiffOptions>& pages) {
    std::vector<SourceImage> images;
    TiffPtr tiff(TIFFOpen(path.c_str(), !pages.empty() && pages[0].bigEndian ? "wb" : "wl"));
    Require(tiff != nullptr, "cannot create " + path);
    for (const TiffOptions& o : pages) {
        images.push_back(MakeSamples(o));
        SetTags(tiff.get(), o, images.back());
        if (o.tileSize != 0) {
            WriteTiles(tiff.get(), o, images.back());
        } else {
            WriteStrips(tiff.get(), o, images.back());
        }
        Require(TIFFWriteDirectory(tiff.get()) == 1, "directory");
    }
    return images;
}

// Overwrites the first strip, or first tile, of a directory counted from 0. The tags and the other
// data stay intact, so the file still opens and the trouble starts only when the pixels are read.
// In an uncompressed file the new bytes simply read as other samples.
void DamageTiffStrip(const std::string& path, int directory) {
    uint64_t offset = 0;
    uint64_t length = 0;
    {
        // Opened just to find where the data lies. The inner block closes this handle before the
        // file is opened again for writing.
        TiffPtr tiff(TIFFOpen(path.c_str(), "r"));
        Require(tiff != nullptr &&
                    TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(directory)) == 1,
                "cannot open the directory of " + path);
        offset = TIFFGetStrileOffset(tiff.get(), 0);
        length = TIFFGetStrileByteCount(tiff.get(), 0);
    }
    // "r+b" changes bytes in place, whereas "wb" would empty the file first.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    Require(file != nullptr, "cannot open " + path);
    // As long as the data it replaces, so nothing behind it is touched and the recorded offsets
    // stay right.
    const std::vector<uint8_t> garbage(static_cast<size_t>(length), 0x5a);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    std::fwrite(garbage.data(), 1, garbage.size(), file);
    std::fclose(file);
}

// Gives four 8-bit channels whatever the file's colour type, with alpha 255 where it has none.
SourceImage DecodeTiffRgba(const std::string& path) {
    TiffPtr tiff(TIFFOpen(path.c_str(), "r"));
    Require(tiff != nullptr, "cannot open " + path);
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // A file without the tag counts as top-left.
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
    std::vector<uint32_t> raster(size_t{width} * height);
    // Asking for the file's own orientation means that libtiff flips nothing, so the samples come
    // in stored order like those the writers return. The final 0 lets decoding go on past data it
    // cannot read.
    Require(TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), orientation, 0) ==
                1,
            "RGBA decoding of " + path);
    SourceImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    image.bitDepth = 8;
    for (uint32_t pixel : raster) {
        // libtiff packs a pixel into one 32-bit number; its macros pick out the channels
        // independently of the machine's byte order.
        image.samples.push_back(static_cast<uint16_t>(TIFFGetR(pixel)));
        image.samples.push_back(static_cast<uint16_t>(TIFFGetG(pixel)));
        image.samples.push_back(static_cast<uint16_t>(TIFFGetB(pixel)));
        image.samples.push_back(static_cast<uint16_t>(TIFFGetA(pixel)));
    }
    return image;
}

} // namespace nimbra::test
