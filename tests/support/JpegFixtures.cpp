/*
 * Writes JPEGs of chosen colour type, coding and metadata with libjpeg, and decodes JPEGs with the
 * same library as a reference. WriteJpeg returns the samples before compression, so lossy coding
 * may make the decoded values differ slightly. MakeExifBlock lays out EXIF data by hand and also
 * serves the HEIF fixtures. Both libjpeg users turn its fatal errors into exceptions by jumping
 * back to a setjmp point, which has to be set before the first libjpeg call that can fail.
 */
#include "JpegFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <stdexcept>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace nimbra::test {

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// `manager` must stay the first member: libjpeg keeps only a pointer to it, which JumpOnError
// casts back to the whole struct.
struct ErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return to libjpeg, hence the jump.
void JumpOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v >> 16));
    Put16(out, static_cast<uint16_t>(v));
}

// Ycck counts four channels like CMYK, because its samples are handed to libjpeg as CMYK and
// converted there.
int Channels(JpegColor color) {
    return color == JpegColor::Gray ? 1 : color == JpegColor::Rgb ? 3 : 4;
}

} // namespace

// The result starts with the six-byte "Exif" prefix that a JPEG marker needs; WriteOrientedHeif
// cuts off exactly these bytes. An orientation or dpi of 0 or less leaves out its entries.
std::vector<uint8_t> MakeExifBlock(int orientation, double dpi) {
    // A big-endian TIFF structure with one IFD; rationals follow the IFD.
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<Entry> entries;
    // Resolution is stored in hundredths, rounded to nearest: 72.5 dpi becomes 7250 / 100.
    const uint32_t dpiValue = static_cast<uint32_t>(dpi * 100.0 + 0.5);
    const bool withDpi = dpi > 0;
    const uint16_t entryCount =
        static_cast<uint16_t>((orientation > 0 ? 1 : 0) + (withDpi ? 3 : 0));
    // Offsets count from the "MM" mark, not from the prefix. Header 8, entry count 2, 12 per entry
    // and 4 for the next-IFD offset: with all four entries the rationals start at 8 + 2 + 48 + 4 =
    // 62, the second at 70.
    const uint32_t rationalsAt = 8 + 2 + 12u * entryCount + 4;
    // Entries are added in ascending tag order, as TIFF requires, and their number must agree with
    // entryCount, from which the offsets are computed.
    if (orientation > 0) {
        // A 16-bit value sits at the front of the four-byte field, so in big-endian order it is
        // shifted up: orientation 6 is written as 0x00060000.
        entries.push_back({0x0112, 3, 1, uint32_t(orientation) << 16});
    }
    if (withDpi) {
        entries.push_back({0x011a, 5, 1, rationalsAt});
        entries.push_back({0x011b, 5, 1, rationalsAt + 8});
        // Unit 2 is the inch.
        entries.push_back({0x0128, 3, 1, uint32_t{2} << 16});
    }
    std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
    Put32(block, 8);
    Put16(block, entryCount);
    for (const Entry& e : entries) {
        Put16(block, e.tag);
        Put16(block, e.type);
        Put32(block, e.count);
        Put32(block, e.value);
    }
    // No further IFD follows.
    Put32(block, 0);
    if (withDpi) {
        for (int i = 0; i < 2; ++i) {
            Put32(block, dpiValue);
            Put32(block, 100);
        }
    }
    return block;
}

SourceImage WriteJpeg(const std::string& path, const JpegSpec& spec) {
    SourceImage image;
    image.width = spec.width;
    image.height = spec.height;
    image.channels = Channels(spec.color);
    image.bitDepth = 8;
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < spec.width; ++x) {
            for (int c = 0; c < image.channels; ++c) {
                // Smooth gradients survive lossy coding nearly unchanged.
                image.samples.push_back(
                    spec.photo ? PhotoSample(x, y, c, 8)
                               : static_cast<uint16_t>((x * 255 / (spec.width + 1) +
                                                        y * 97 / (spec.height + 1) +
                                                        static_cast<uint32_t>(c) * 60) %
                                                       256));
            }
        }
    }
    std::vector<uint8_t> exif;
    if (spec.exifOrientation > 0 || spec.exifDpi > 0) {
        exif = MakeExifBlock(spec.exifOrientation, spec.exifDpi);
    }

    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + path);
    }
    jpeg_compress_struct cinfo{};
    ErrorJump error{};
    // jpeg_std_error fills in the whole manager, so the handler can be replaced only after it.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnError;
    // Created before setjmp, like the other vectors and the file, so a jump back skips no
    // destructor and the throw there releases them all.
    std::vector<uint8_t> row(size_t{spec.width} * static_cast<size_t>(image.channels));
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        throw std::runtime_error("libjpeg failed to write " + path);
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = spec.width;
    cinfo.image_height = spec.height;
    cinfo.input_components = image.channels;
    cinfo.in_color_space = spec.color == JpegColor::Gray  ? JCS_GRAYSCALE
                           : spec.color == JpegColor::Rgb ? JCS_RGB
                                                          : JCS_CMYK;
    // Derives the file's colour space and other defaults from in_color_space, which therefore has
    // to be set first.
    jpeg_set_defaults(&cinfo);
    // The default for CMYK input is to store CMYK, so YCCK must be asked for explicitly.
    if (spec.color == JpegColor::Ycck) {
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    }
    jpeg_set_quality(&cinfo, spec.quality, TRUE);
    // Both marker flags are set by the colour space calls above, so overriding them earlier would
    // have no effect.
    cinfo.write_JFIF_header =
        spec.jfif && (spec.color == JpegColor::Gray || spec.color == JpegColor::Rgb);
    cinfo.write_Adobe_marker = spec.adobeMarker && image.channels == 4;
    cinfo.density_unit = static_cast<UINT8>(spec.densityUnit);
    cinfo.X_density = spec.xDensity;
    cinfo.Y_density = spec.yDensity;
    cinfo.arith_code = spec.arithmetic ? TRUE : FALSE;
    // The scan script depends on the component count and colour space, so it is made once these
    // are final.
    if (spec.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers can be written only between jpeg_start_compress and the first scanline. EXIF
    // goes into APP1.
    if (!exif.empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    if (!spec.iccProfile.empty()) {
        jpeg_write_icc_profile(&cinfo, spec.iccProfile.data(),
                               static_cast<unsigned>(spec.iccProfile.size()));
    }
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (size_t i = 0; i < row.size(); ++i) {
            // A row holds width * channels samples, so y * row.size() is where row y begins; the
            // values are at most 255 and fit a byte.
            row[i] = static_cast<uint8_t>(image.samples[y * row.size() + i]);
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&cinfo, &pointer, 1);
    }
    // Writes out what is still buffered and the end marker, so it must run before the file closes
    // on return.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return image;
}

SourceImage DecodeJpegReference(const std::string& path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw std::runtime_error("cannot open " + path);
    }
    SourceImage image;
    jpeg_decompress_struct cinfo{};
    ErrorJump error{};
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnError;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("libjpeg failed to read " + path);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.get());
    jpeg_read_header(&cinfo, TRUE);
    // Has to be set between reading the header and starting decompression. YCbCr thus comes out as
    // RGB and YCCK as CMYK; one component keeps libjpeg's default.
    if (cinfo.num_components == 3) {
        cinfo.out_color_space = JCS_RGB;
    } else if (cinfo.num_components == 4) {
        cinfo.out_color_space = JCS_CMYK;
    }
    jpeg_start_decompress(&cinfo);
    // The output fields are reliable only after jpeg_start_decompress.
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    image.channels = cinfo.output_components;
    image.samples.reserve(size_t{image.width} * image.height * static_cast<size_t>(image.channels));
    std::vector<uint8_t> row(size_t{image.width} * static_cast<size_t>(image.channels));
    // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW pointer = row.data();
        jpeg_read_scanlines(&cinfo, &pointer, 1);
        image.samples.insert(image.samples.end(), row.begin(), row.end());
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

} // namespace nimbra::test
