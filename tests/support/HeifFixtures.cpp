#include "HeifFixtures.h"

#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "TempDir.h"

#include <libheif/heif.h>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace nimbra::test {

namespace {

void Check(const heif_error& error, const std::string& what) {
    if (error.code != heif_error_Ok) {
        throw std::runtime_error(what + ": " + error.message);
    }
}

// Encodes a pattern with libheif's own encoder, which stores `orientation` as the file's
// rotation and mirror transforms (irot, imir), and adds an EXIF block stating the same
// orientation, as cameras write both.
void WriteOrientedHeif(const std::string& path, const HeifSpec& spec) {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                   heif_context_free);
    heif_image* raw = nullptr;
    Check(heif_image_create(int(spec.width), int(spec.height), heif_colorspace_RGB,
                            heif_chroma_interleaved_RGB, &raw),
          "image");
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw, heif_image_release);
    Check(heif_image_add_plane(raw, heif_channel_interleaved, int(spec.width), int(spec.height), 8),
          "plane");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < spec.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Large areas of one colour, so that lossy coding keeps which corner is which.
                const bool bright =
                    (c == 0 && x < spec.width / 2) || (c == 1 && y < spec.height / 2);
                plane[y * size_t(stride) + x * 3 + c] = bright ? 230 : 20;
            }
        }
    }
    heif_encoder* encoder = nullptr;
    Check(heif_context_get_encoder_for_format(
              context.get(), spec.avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder),
          "encoder");
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoderOwner(encoder,
                                                                        heif_encoder_release);
    Check(heif_encoder_set_lossy_quality(encoder, 90), "quality");
    std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    options->image_orientation = static_cast<heif_orientation>(spec.exifOrientation);
    heif_image_handle* handle = nullptr;
    Check(heif_context_encode_image(context.get(), raw, encoder, options.get(), &handle), "encode");
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handleOwner(
        handle, heif_image_handle_release);
    std::vector<uint8_t> exif = MakeExifBlock(spec.exifOrientation, 0);
    exif.erase(exif.begin(), exif.begin() + 6); // the TIFF data, without a JPEG marker's "Exif"
    Check(heif_context_add_exif_metadata(context.get(), handle, exif.data(), int(exif.size())),
          "EXIF");
    Check(heif_context_write_to_file(context.get(), path.c_str()), "write");
}

} // namespace

void WriteHeif(const std::string& path, const HeifSpec& spec, const std::string& scratch) {
    if (spec.exifOrientation >= 1 && spec.exifOrientation <= 8) {
        // In a child process: x265 keeps global memory it never frees, which the leak checker of
        // the test program would report as the test's.
        const pid_t child = ::fork();
        if (child == 0) {
            int code = 0;
            try {
                WriteOrientedHeif(path, spec);
            } catch (const std::exception&) {
                code = 1;
            }
            ::_exit(code);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            throw std::runtime_error("libheif could not write " + path);
        }
        return;
    }
    const std::string source = scratch + "/heif-source.png";
    // heif-enc codes more than 8 bits only from a 16-bit PNG.
    WritePng(source, {.width = spec.width,
                      .height = spec.height,
                      .color = spec.alpha ? PngColor::Rgba : PngColor::Rgb,
                      .bitDepth = spec.bitDepth > 8 ? 16 : 8,
                      .photo = spec.photo});
    std::string options = spec.avif ? " -A" : "";
    options += spec.lossless ? " -L -p chroma=444" : " -q " + std::to_string(spec.quality);
    if (spec.bitDepth > 8) {
        options += " -b " + std::to_string(spec.bitDepth);
    }
    RunOrThrow("heif-enc" + options + " -o " + ShellQuote(path) + " " + ShellQuote(source));
}

void DecodeHeifWithHeifConvert(const std::string& heif, const std::string& png) {
    RunOrThrow("heif-convert " + ShellQuote(heif) + " " + ShellQuote(png));
}

} // namespace nimbra::test
