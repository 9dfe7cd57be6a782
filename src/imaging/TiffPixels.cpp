// TIFF pixels, decoded by libtiff, one page (directory) at a time.
//
// Strips of interleaved samples are read a scanline at a time; separate sample planes a strip
// at a time and tiles a row of tiles at a time, each refused above kMaxWholeImageBytes. Kinds
// that libtiff only decodes as a whole 8-bit RGBA image (subsampled YCbCr without JPEG, old-style
// JPEG, LogLuv, ...) go through its RGBA interface, under the same limit.
//
// What the rows hold, so that a PDF shows what the file means:
// - MinIsWhite grey is inverted, so that 0 is black as PDF's DeviceGray has it.
// - Depths other than 1, 2, 4, 8 and 16 bits are scaled to 8 or 16 bits.
// - 16-bit colour maps become an 8-bit RGB palette, exact for maps of 8-bit values scaled by
//   257 or by 256.
// - CIELab: L as stored; a and b, which TIFF stores as signed values, are moved up by half their
//   range (a + 128 for 8 bits), which is what a PDF Lab space with the Range [-128 127 -128 127]
//   decodes back to a and b. ICCLab already stores them that way.
// - Associated (premultiplied) alpha is divided out: a PDF soft mask expects plain colour.
// - The orientation tag is recorded in the layout; the rows are in stored order.

#include "Formats.h"
#include "Limits.h"
#include "Probe.h"
#include "PtlException.h"
#include "TiffDirectory.h"

#include <algorithm>
#include <cstring>
#include <tiffio.h>

namespace nimbra::imaging::formats {

namespace {

// Where the ICC header holds the four-character signature of the profile's colour space.
constexpr size_t kIccColourSpaceOffset = 16;

// The PDF depth that holds samples of `bits` bits.
int PdfBits(int bits) {
    if (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) {
        return bits;
    }
    // Always widens, so no precision is lost: 6 bits go to 8, 12 bits to 16.
    return bits < 8 ? 8 : 16;
}

// The largest value of `bits` bits, 255 for 8. `bits` must stay below 32, the width of the shifted
// type.
uint32_t MaxOf(int bits) {
    return (uint32_t{1} << bits) - 1;
}

// Maps the full range of one depth onto the full range of the other, rounded to nearest. For 32 of
// 63 going from 6 to 8 bits: (32 * 255 * 2 + 63) / 126 = 130. `from` must be at least 1 unless the
// depths are equal, or the divisor is 0.
uint32_t ScaleBits(uint32_t value, int from, int to) {
    if (from == to) {
        return value;
    }
    return static_cast<uint32_t>((uint64_t{value} * MaxOf(to) * 2 + MaxOf(from)) /
                                 (uint64_t{MaxOf(from)} * 2));
}

// Writes samples of 1 to 16 bits, most significant bit first, 16 bits big-endian.
class SamplePacker {
public:
    SamplePacker(uint8_t* out, size_t bytes, int bits) : out_(out), bits_(bits) {
        // Below 8 bits `put` ORs samples into bytes that have to start at zero; at 8 and 16 bits
        // it overwrites them. A null `out` is accepted as long as `put` is not called.
        if (bits < 8 && out != nullptr) {
            std::memset(out, 0, bytes);
        }
    }
    // The value must fit in bits_ bits, since in a shared byte higher bits would spill into the
    // neighbouring sample.
    void put(uint32_t value) {
        if (bits_ == 16) {
            out_[bit_ / 8] = static_cast<uint8_t>(value >> 8);
            out_[bit_ / 8 + 1] = static_cast<uint8_t>(value);
        } else if (bits_ == 8) {
            out_[bit_ / 8] = static_cast<uint8_t>(value);
        } else {
            // With 2-bit samples and bit_ at 10, the value goes into byte 1 shifted left by 8 - 2
            // - 2 = 4. Depths of 1, 2 and 4 divide 8, so a sample does not straddle two bytes.
            out_[bit_ / 8] |= static_cast<uint8_t>(value << (8 - bits_ - bit_ % 8));
        }
        bit_ += static_cast<size_t>(bits_);
    }

private:
    uint8_t* out_;
    int bits_;
    size_t bit_ = 0;
};

// Whether the profile describes the colour space the rows are delivered in; one for another space
// would misinterpret the samples. Signatures are padded to four characters with spaces, and a
// profile too short to hold one does not match.
bool IccMatches(const std::vector<uint8_t>& profile, ColorModel model) {
    if (profile.size() < kIccColourSpaceOffset + 4) {
        return false;
    }
    const char* expected = "RGB ";
    if (model == ColorModel::Gray) {
        expected = "GRAY";
    } else if (model == ColorModel::Cmyk) {
        expected = "CMYK";
    } else if (model == ColorModel::Lab) {
        expected = "Lab ";
    }
    return std::memcmp(&profile[kIccColourSpaceOffset], expected, 4) == 0;
}

// Selects and reads in one call, so that d_ can be set in the initialiser list with the page
// already current.
TiffDirectory ReadPage(const TiffHandle& handle, uint32_t page) {
    SelectTiffPage(handle, page);
    return ReadTiffDirectory(handle);
}

// Decodes one page for a caller that takes its rows from top to bottom. The constructor settles
// the layout and the way of decoding: decodesDirectly picks the colour model, then either
// prepareSamples sets up buffers for reading bit by bit, or decodeAsRgba decodes everything at
// once. After that each readRow makes the stored samples available through linePointers_ and
// converts them, or takes a row from rgba_.
class TiffPixelReader final : public PixelReader {
public:
    TiffPixelReader(const std::string& path, uint32_t page)
        : file_(path), handle_(file_), d_(ReadPage(handle_, page)) {
        tiff_ = handle_.get();
        layout_.width = d_.width;
        layout_.height = d_.height;
        layout_.orientation = d_.orientation;
        if (decodesDirectly()) {
            prepareSamples();
        } else {
            decodeAsRgba();
        }
        // Comes after the decoding route is settled, because decodeAsRgba changes the model: a
        // CMYK profile does not fit rows that come out as RGB. Palette images are compared as RGB,
        // the space of their palette entries.
        if (IccMatches(d_.iccProfile,
                       layout_.model == ColorModel::Indexed ? ColorModel::Rgb : layout_.model)) {
            layout_.iccProfile = d_.iccProfile;
        }
    }

    // Delivers the next row; rows cannot be skipped or repeated. `alpha` may be null when the
    // caller does not want it. row_ moves on only after the row has been written.
    void readRow(uint8_t* color, uint8_t* alpha) override {
        if (row_ >= d_.height) {
            handle_.fail(PtlException::CorruptImage, "read past the last row");
        }
        // The image has at least one pixel, so rgba_ is empty exactly when the samples are read
        // directly.
        if (!rgba_.empty()) {
            writeRgbaRow(color, alpha);
        } else {
            fetchRow(row_);
            writeRow(color, alpha);
        }
        ++row_;
    }

private:
    enum class Source { Scanlines, Strips, Tiles };

    [[noreturn]] void unsupported(const std::string& reason) const {
        handle_.fail(PtlException::UnsupportedImage, reason);
    }
    [[noreturn]] void corrupt(const std::string& reason) const {
        handle_.fail(PtlException::CorruptImage, reason);
    }

    // Chooses the colour model for the samples as stored; false when only libtiff's RGBA
    // interface decodes this kind.
    bool decodesDirectly() {
        if (d_.compression == COMPRESSION_OJPEG) {
            return false;
        }
        // sample() and SamplePacker work with 1 to 16 bits, and a depth of 0 would make ScaleBits
        // divide by zero.
        if (d_.sampleFormat == SAMPLEFORMAT_IEEEFP || d_.sampleFormat == SAMPLEFORMAT_COMPLEXINT ||
            d_.sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP || d_.bitsPerSample > 16 ||
            d_.bitsPerSample == 0) {
            unsupported("samples of " + std::to_string(d_.bitsPerSample) + " bits in format " +
                        std::to_string(d_.sampleFormat) + " are not supported");
        }
        const bool signedSamples = d_.sampleFormat == SAMPLEFORMAT_INT;
        switch (d_.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            colours_ = 1;
            layout_.model = ColorModel::Gray;
            // Stored 0 means white here, while the rows need 0 for black.
            invert_ = d_.photometric == PHOTOMETRIC_MINISWHITE;
            break;
        case PHOTOMETRIC_RGB:
            colours_ = 3;
            layout_.model = ColorModel::Rgb;
            break;
        case PHOTOMETRIC_PALETTE:
            colours_ = 1;
            layout_.model = ColorModel::Indexed;
            readColourMap();
            break;
        case PHOTOMETRIC_SEPARATED:
            if (d_.inkSet != INKSET_CMYK) {
                unsupported("separated inks other than CMYK are not supported");
            }
            colours_ = 4;
            layout_.model = ColorModel::Cmyk;
            break;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
            if (d_.bitsPerSample != 8 && d_.bitsPerSample != 16) {
                unsupported("Lab samples of " + std::to_string(d_.bitsPerSample) + " bits");
            }
            colours_ = 3;
            layout_.model = ColorModel::Lab;
            // Only CIELab stores a and b as signed numbers that need moving; ICCLab is already
            // offset.
            offsetChroma_ = d_.photometric == PHOTOMETRIC_CIELAB;
            break;
        case PHOTOMETRIC_YCBCR:
            if (d_.compression != COMPRESSION_JPEG) {
                return false;
            }
            // The JPEG codec converts to RGB itself, row by row.
            if (TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
                corrupt("the JPEG data cannot be set up");
            }
            colours_ = 3;
            layout_.model = ColorModel::Rgb;
            break;
        default:
            return false;
        }
        // Tested after the switch because the model has to be known: only Lab may have signed
        // samples.
        if (signedSamples && layout_.model != ColorModel::Lab) {
            unsupported("signed samples are not supported");
        }
        // CMYK with alpha needs five samples, for instance. With fewer, sample() would read into
        // the next pixel or past the line. Further extra samples are allowed and ignored.
        if (d_.samplesPerPixel < colours_ + (d_.hasAlpha ? 1 : 0)) {
            corrupt("too few samples per pixel for the colour space");
        }
        // Palette indices keep their depth, since scaling an index would make it name another
        // entry.
        layout_.bitsPerComponent =
            layout_.model == ColorModel::Indexed ? d_.bitsPerSample : PdfBits(d_.bitsPerSample);
        if (d_.hasAlpha) {
            layout_.alphaBits = d_.bitsPerSample > 8 ? 16 : 8;
        }
        return true;
    }

    void readColourMap() {
        // Leaves 1, 2, 4 and 8 bits, the depths at which indices can be written unchanged.
        if (d_.bitsPerSample > 8 || PdfBits(d_.bitsPerSample) != d_.bitsPerSample) {
            unsupported("palette indices of " + std::to_string(d_.bitsPerSample) + " bits");
        }
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr ||
            green == nullptr || blue == nullptr) {
            corrupt("the colour map is missing");
        }
        // Each of libtiff's three arrays holds one value for each possible index, 16 for 4 bits.
        const size_t entries = size_t{1} << d_.bitsPerSample;
        // A map of 8-bit values scaled by 257 (the usual way) or by 256 gives them back exactly;
        // some old writers stored the 8-bit values themselves; any other map is rounded.
        const auto every = [&](auto test) {
            for (size_t i = 0; i < entries; ++i) {
                if (!test(red[i]) || !test(green[i]) || !test(blue[i])) {
                    return false;
                }
            }
            return true;
        };
        const bool eightBit = every([](uint16_t v) { return v < 256; });
        const bool times257 = every([](uint16_t v) { return v % 257 == 0; });
        const bool times256 = every([](uint16_t v) { return v % 256 == 0; });
        const auto to8 = [=](uint16_t v) {
            if (eightBit) {
                return static_cast<uint8_t>(v);
            }
            if (times257) {
                return static_cast<uint8_t>(v / 257);
            }
            if (times256) {
                return static_cast<uint8_t>(v >> 8);
            }
            // Rounds to nearest: 32768 gives (32768 * 255 + 32767) / 65535 = 128.
            return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535);
        };
        layout_.paletteModel = ColorModel::Rgb;
        layout_.palette.resize(entries * 3);
        for (size_t i = 0; i < entries; ++i) {
            layout_.palette[3 * i] = to8(red[i]);
            layout_.palette[3 * i + 1] = to8(green[i]);
            layout_.palette[3 * i + 2] = to8(blue[i]);
        }
    }

    // Works out the size of each buffer, has the sizes checked, and only then allocates. The
    // buffers keep their size afterwards, so fetchRow can hand out pointers into them.
    void prepareSamples() {
        // With one sample per pixel both arrangements are the same, so it is treated as
        // interleaved; planes_ above 1 then reliably means separate planes.
        const bool separate = d_.planarConfig == PLANARCONFIG_SEPARATE && d_.samplesPerPixel > 1;
        planes_ = separate ? d_.samplesPerPixel : 1;
        const uint64_t samplesInPlane = separate ? 1 : d_.samplesPerPixel;
        // Rounded up to whole bytes: 5 pixels of one 1-bit sample need 1 byte, 10 pixels of three
        // 4-bit samples need 15.
        const uint64_t neededLineBytes =
            (uint64_t{d_.width} * samplesInPlane * d_.bitsPerSample + 7) / 8;
        if (d_.tiled) {
            prepareTiles(samplesInPlane, neededLineBytes);
        } else {
            lineBytes_ = static_cast<uint64_t>(TIFFScanlineSize64(tiff_));
            // sample() does not check its index, so a line must hold the full width. A size of 0
            // from libtiff fails here too.
            if (lineBytes_ < neededLineBytes) {
                corrupt("the scanline size does not fit the image width");
            }
            if (separate) {
                source_ = Source::Strips;
                uint32_t rowsPerStrip = d_.height;
                TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
                // Without the tag libtiff gives the largest 32-bit number, meaning one strip for
                // the whole image; the clamp turns that into the height and keeps 0 out of the
                // divisions by rowsPerBlock_.
                rowsPerBlock_ = std::clamp<uint32_t>(rowsPerStrip, 1, d_.height);
                blockBytes_ = static_cast<uint64_t>(TIFFStripSize64(tiff_));
                // fetchStripRow points at any line of the strip, so the last one has to lie inside
                // the buffer.
                if (blockBytes_ < lineBytes_ * rowsPerBlock_) {
                    corrupt("the strip size does not fit the rows per strip");
                }
                CheckWholeImageBytes(file_.path(), blockBytes_ * planes_);
            } else {
                source_ = Source::Scanlines;
            }
        }
        // A line joined from tiles is as wide as the tiles together, which can be wider than the
        // image.
        const uint64_t lineBufferBytes = d_.tiled ? tilesAcross_ * tileRowBytes_ : lineBytes_;
        CheckWholeImageBytes(file_.path(), lineBufferBytes * planes_);
        const uint64_t blockBufferBytes =
            source_ == Source::Scanlines ? 0 : blockBytes_ * (d_.tiled ? tilesAcross_ : 1);
        // A few hundred bytes of header can claim rows of hundreds of megabytes.
        CheckBuffersAgainstData(file_.path(), (lineBufferBytes + blockBufferBytes) * planes_,
                                file_.size(), "TIFF image");
        lines_.assign(planes_, std::vector<uint8_t>(lineBufferBytes));
        if (source_ != Source::Scanlines) {
            blocks_.assign(planes_, std::vector<uint8_t>(blockBufferBytes));
        }
        linePointers_.assign(planes_, nullptr);
        // True when the stored bytes differ from the wanted ones at most by byte order, inversion
        // and padding, which copyRow deals with. 8-bit RGB qualifies; RGB with alpha does not, nor
        // do 12-bit samples, which are widened to 16.
        fastCopy_ = planes_ == 1 && d_.samplesPerPixel == colours_ && !d_.hasAlpha &&
                    !offsetChroma_ && layout_.bitsPerComponent == d_.bitsPerSample &&
                    (d_.bitsPerSample <= 8 || d_.bitsPerSample == 16);
    }

    // Sets the tile geometry and checks it before prepareSamples multiplies it into buffer sizes.
    void prepareTiles(uint64_t samplesInPlane, uint64_t neededLineBytes) {
        source_ = Source::Tiles;
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        if (TIFFGetField(tiff_, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
            TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &tileLength) != 1 || tileWidth == 0 ||
            tileLength == 0) {
            corrupt("the tile size is missing");
        }
        // fetchTileRow joins tile rows by whole bytes, so padding bits at the end of one would
        // shift the pixels after it. A 1-bit tile 20 pixels wide is refused; widths that are
        // multiples of 16, as TIFF prescribes, pass at any depth.
        if ((uint64_t{tileWidth} * samplesInPlane * d_.bitsPerSample) % 8 != 0) {
            unsupported("tiles whose rows do not end on a byte");
        }
        tileWidth_ = tileWidth;
        rowsPerBlock_ = tileLength;
        // Rounded up: an image 1000 pixels wide with tiles of 256 has 4 across, covering 1024.
        tilesAcross_ = (uint64_t{d_.width} + tileWidth - 1) / tileWidth;
        tileRowBytes_ = static_cast<uint64_t>(TIFFTileRowSize64(tiff_));
        blockBytes_ = static_cast<uint64_t>(TIFFTileSize64(tiff_));
        // Together these make sure that a tile buffer holds all its rows, a tile row all its
        // pixels, and the joined tiles the full image width. They also catch sizes libtiff reports
        // as 0.
        if (tileRowBytes_ * tileWidth == 0 || blockBytes_ < tileRowBytes_ * tileLength ||
            tileRowBytes_ < (uint64_t{tileWidth} * samplesInPlane * d_.bitsPerSample + 7) / 8 ||
            tilesAcross_ * tileRowBytes_ < neededLineBytes) {
            corrupt("the tile size does not fit the image");
        }
        CheckWholeImageBytes(file_.path(), blockBytes_ * tilesAcross_ * planes_);
    }

    // Points linePointers_ at the stored samples of row `y`, one line per plane.
    void fetchRow(uint32_t y) {
        switch (source_) {
        case Source::Scanlines:
            // libtiff decodes compressed scanlines in sequence, which suits readRow's strictly
            // ascending rows.
            if (TIFFReadScanline(tiff_, lines_[0].data(), y, 0) != 1) {
                corrupt("row " + std::to_string(y) + " cannot be decoded");
            }
            linePointers_[0] = lines_[0].data();
            break;
        case Source::Strips:
            fetchStripRow(y);
            break;
        case Source::Tiles:
            fetchTileRow(y);
            break;
        }
    }

    // Decodes a strip of each plane when `y` enters a new one; the other rows of that strip only
    // need new pointers.
    void fetchStripRow(uint32_t y) {
        const uint32_t block = y / rowsPerBlock_;
        const uint32_t rowInBlock = y % rowsPerBlock_;
        if (block != loadedBlock_) {
            for (uint16_t p = 0; p < planes_; ++p) {
                const tmsize_t got =
                    TIFFReadEncodedStrip(tiff_, TIFFComputeStrip(tiff_, y, p), blocks_[p].data(),
                                         static_cast<tmsize_t>(blockBytes_));
                if (got < 0) {
                    corrupt("strip " + std::to_string(block) + " cannot be decoded");
                }
                // Rows come in order, so a strip is loaded at its first row and height - y rows
                // remain. With 100 rows in strips of 64, the second is loaded at row 64 and needs
                // only min(64, 36) = 36 lines.
                if (static_cast<uint64_t>(got) <
                    lineBytes_ * std::min<uint64_t>(rowsPerBlock_, d_.height - y)) {
                    corrupt("strip " + std::to_string(block) + " ends early");
                }
            }
            // Set only after all planes have been read, so a failure does not leave a half-filled
            // block marked as loaded.
            loadedBlock_ = block;
        }
        for (uint16_t p = 0; p < planes_; ++p) {
            linePointers_[p] = blocks_[p].data() + lineBytes_ * rowInBlock;
        }
    }

    // Decodes a whole row of tiles per plane when `y` enters it, then joins the matching row of
    // each tile into one continuous line, so that sample() and copyRow need not know about tiles.
    void fetchTileRow(uint32_t y) {
        const uint32_t block = y / rowsPerBlock_;
        const uint32_t rowInTile = y % rowsPerBlock_;
        if (block != loadedBlock_) {
            for (uint16_t p = 0; p < planes_; ++p) {
                for (uint64_t t = 0; t < tilesAcross_; ++t) {
                    const uint32_t x = static_cast<uint32_t>(t * tileWidth_);
                    const tmsize_t got = TIFFReadEncodedTile(
                        tiff_, TIFFComputeTile(tiff_, x, y, 0, p),
                        blocks_[p].data() + t * blockBytes_, static_cast<tmsize_t>(blockBytes_));
                    if (got < 0) {
                        corrupt("the tile at " + std::to_string(x) + ", " + std::to_string(y) +
                                " cannot be decoded");
                    }
                }
            }
            loadedBlock_ = block;
        }
        for (uint16_t p = 0; p < planes_; ++p) {
            for (uint64_t t = 0; t < tilesAcross_; ++t) {
                // In the block buffer the tiles lie one after another, blockBytes_ apart; in the
                // line their rows lie tileRowBytes_ apart. The last tile's pixels beyond the image
                // width are copied too but not used.
                std::memcpy(lines_[p].data() + t * tileRowBytes_,
                            blocks_[p].data() + t * blockBytes_ + tileRowBytes_ * rowInTile,
                            tileRowBytes_);
            }
            linePointers_[p] = lines_[p].data();
        }
    }

    // The stored value of sample `s` of pixel `x`, unscaled. With separate planes `s` picks the
    // plane and `x` alone the position; otherwise both give the position in the one line.
    uint32_t sample(uint32_t x, int s) const {
        const bool separate = planes_ > 1;
        const uint8_t* line = linePointers_[separate ? static_cast<size_t>(s) : 0];
        const uint64_t index =
            separate ? x : uint64_t{x} * d_.samplesPerPixel + static_cast<uint64_t>(s);
        const int bits = d_.bitsPerSample;
        if (bits == 8) {
            return line[index];
        }
        if (bits == 16) {
            uint16_t value = 0;
            std::memcpy(&value, line + index * 2, 2); // libtiff hands out native byte order
            return value;
        }
        uint32_t value = 0;
        // Collects the bits one by one, highest first, since a sample may cross bytes: at 12 bits,
        // sample 1 starts at bit 12, the lower half of byte 1, and ends with byte 2.
        const uint64_t first = index * static_cast<uint64_t>(bits);
        for (uint64_t bit = first; bit < first + static_cast<uint64_t>(bits); ++bit) {
            value = (value << 1) | ((line[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        return value;
    }

    // Converts sample by sample. Inversion, the a and b offset and the division by alpha work in
    // the stored depth, so scaling has to come last.
    void writeRow(uint8_t* color, uint8_t* alpha) {
        const size_t colorBytes = layout_.colorRowBytes();
        if (fastCopy_) {
            copyRow(color, colorBytes);
            return;
        }
        const int bits = d_.bitsPerSample;
        const uint32_t maximum = MaxOf(bits);
        const uint32_t chromaOffset = uint32_t{1} << (bits - 1);
        SamplePacker colourOut(color, colorBytes, layout_.bitsPerComponent);
        SamplePacker alphaOut(alpha, layout_.alphaRowBytes(), layout_.alphaBits);
        for (uint32_t x = 0; x < d_.width; ++x) {
            // Alpha comes right after the colours; without it the pixel counts as opaque.
            const uint32_t a = d_.hasAlpha ? sample(x, colours_) : maximum;
            for (int c = 0; c < colours_; ++c) {
                uint32_t v = sample(x, c);
                if (invert_) {
                    v = maximum - v;
                }
                if (offsetChroma_ && c > 0) {
                    // Flipping the top bit adds half the range without overflow: at 8 bits a
                    // stored -3 is 0xFD and becomes 0x7D, which is -3 + 128 = 125. L, sample 0, is
                    // left alone.
                    v ^= chromaOffset;
                }
                if (d_.associatedAlpha) {
                    // Rounded division by alpha: 64 with alpha 128 gives (64 * 255 + 64) / 128 =
                    // 128. Alpha 0 has no colour to recover and gives 0, and a colour larger than
                    // its alpha is capped at the maximum.
                    v = a == 0 ? 0
                               : static_cast<uint32_t>(std::min<uint64_t>(
                                     maximum, (uint64_t{v} * maximum + a / 2) / a));
                }
                colourOut.put(layout_.model == ColorModel::Indexed
                                  ? v
                                  : ScaleBits(v, bits, layout_.bitsPerComponent));
            }
            if (d_.hasAlpha && alpha != nullptr) {
                alphaOut.put(ScaleBits(a, bits, layout_.alphaBits));
            }
        }
    }

    // Samples stored as PDF wants them: copied, 16 bits turned big-endian, MinIsWhite inverted,
    // bits past the last pixel cleared.
    void copyRow(uint8_t* color, size_t bytes) const {
        const uint8_t* line = linePointers_[0];
        if (d_.bitsPerSample == 16) {
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                uint16_t value = 0;
                std::memcpy(&value, line + i, 2);
                if (invert_) {
                    value = static_cast<uint16_t>(~value);
                }
                color[i] = static_cast<uint8_t>(value >> 8);
                color[i + 1] = static_cast<uint8_t>(value);
            }
            return;
        }
        std::memcpy(color, line, bytes);
        if (invert_) {
            for (size_t i = 0; i < bytes; ++i) {
                color[i] = static_cast<uint8_t>(~color[i]);
            }
        }
        const uint64_t usedBits = uint64_t{d_.width} * colours_ * d_.bitsPerSample;
        if (usedBits % 8 != 0) {
            // Comes after the inversion, which would have set cleared padding bits. For 10 pixels
            // of 1 bit, 10 % 8 = 2 and 0xff00 >> 2 ends in 0xc0, which keeps the top two bits.
            color[bytes - 1] &= static_cast<uint8_t>(0xff00 >> (usedBits % 8));
        }
    }

    void decodeAsRgba() {
        // libtiff expects room for 1024 characters here.
        char message[1024] = {};
        if (TIFFRGBAImageOK(tiff_, message) != 1) {
            unsupported(message);
        }
        // The whole image is held at 4 bytes a pixel, so both limits are tested before anything is
        // allocated for it.
        CheckWholeImageBytes(file_.path(), uint64_t{d_.width} * d_.height * 4);
        CheckBuffersAgainstData(file_.path(), uint64_t{d_.width} * d_.height * 4, file_.size(),
                                "TIFF image");
        TIFFRGBAImage image{};
        // The 0 asks libtiff not to stop at the first decoding error.
        if (TIFFRGBAImageBegin(&image, tiff_, 0, message) != 1) {
            unsupported(message);
        }
        // Asking for the stored orientation keeps libtiff from turning the image: the layout
        // records the orientation instead.
        image.req_orientation = d_.orientation;
        rgba_.resize(size_t{d_.width} * d_.height);
        const int ok = TIFFRGBAImageGet(&image, rgba_.data(), d_.width, d_.height);
        // Read before TIFFRGBAImageEnd, which releases what the image holds; that in turn runs
        // before `corrupt` can throw, so that nothing leaks.
        const bool hasAlpha = image.alpha != 0;
        TIFFRGBAImageEnd(&image);
        if (ok != 1) {
            corrupt("the image cannot be decoded");
        }
        layout_.model = ColorModel::Rgb;
        layout_.bitsPerComponent = 8;
        layout_.alphaBits = hasAlpha ? 8 : 0;
    }

    // libtiff's RGBA pixels carry premultiplied colour; it is divided out again.
    void writeRgbaRow(uint8_t* color, uint8_t* alpha) const {
        const uint32_t* pixels = &rgba_[size_t{row_} * d_.width];
        for (uint32_t x = 0; x < d_.width; ++x) {
            const uint32_t pixel = pixels[x];
            const uint32_t a = TIFFGetA(pixel);
            const uint32_t rgb[3] = {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)};
            for (int c = 0; c < 3; ++c) {
                uint32_t v = rgb[c];
                if (layout_.alphaBits != 0) {
                    // 50 with alpha 100 gives (50 * 255 + 50) / 100 = 128. Without alpha the
                    // colours are taken as they are.
                    v = a == 0 ? 0 : std::min<uint32_t>(255, (v * 255 + a / 2) / a);
                }
                color[3 * x + static_cast<uint32_t>(c)] = static_cast<uint8_t>(v);
            }
            if (layout_.alphaBits != 0 && alpha != nullptr) {
                alpha[x] = static_cast<uint8_t>(a);
            }
        }
    }

    // The order of these three matters: handle_ reads through file_ and d_ is read through
    // handle_. They are destroyed in reverse, so libtiff is closed while the file still exists.
    ImageFile file_;
    TiffHandle handle_;
    TiffDirectory d_;
    // Owned by handle_, kept here for short calls.
    TIFF* tiff_ = nullptr;
    uint32_t row_ = 0;

    // Colour samples per pixel, which is also the index of the alpha sample if there is one.
    int colours_ = 1;
    bool invert_ = false;
    bool offsetChroma_ = false;
    bool fastCopy_ = false;

    Source source_ = Source::Scanlines;
    uint16_t planes_ = 1;
    // Size of a decoded line as libtiff gives it; stays 0 for tiles, which use tileRowBytes_.
    uint64_t lineBytes_ = 0;
    uint32_t rowsPerBlock_ = 1; // rows per strip or per tile
    uint64_t blockBytes_ = 0;   // bytes of one decoded strip or tile
    uint64_t tilesAcross_ = 0;
    uint64_t tileRowBytes_ = 0;
    uint32_t tileWidth_ = 0;
    // The strip or row of tiles now in blocks_. The start value is no possible block number, so
    // the first row always loads.
    uint32_t loadedBlock_ = UINT32_MAX;
    std::vector<std::vector<uint8_t>> blocks_; // per plane: a strip, or a row of tiles
    std::vector<std::vector<uint8_t>> lines_;  // per plane: one row
    // Point into lines_ or blocks_ and are valid for the row fetched last.
    std::vector<const uint8_t*> linePointers_;

    std::vector<uint32_t> rgba_; // the whole image, where libtiff decodes only that way
};

} // namespace

// The reader opens the file anew and owns it, so it does not depend on a handle used for probing.
// Unsupported kinds and bad sizes already throw here, before a row is asked for.
std::unique_ptr<PixelReader> OpenTiffPixels(const std::string& path, uint32_t page) {
    return std::make_unique<TiffPixelReader>(path, page);
}

} // namespace nimbra::imaging::formats
