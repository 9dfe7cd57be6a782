/*
 * Makes WebP files by writing pattern PNGs into a scratch folder and running the libwebp
 * command-line tools on them. WriteWebp first encodes to coded.webp; each optional metadata step
 * then reads the file that `current` names, writes a new one and moves `current` on, and the last
 * one is copied to the target. The scratch names are fixed, so two calls that share a folder
 * overwrite each other's files, and a frame's source PNG stays there for comparison afterwards.
 */
#include "WebpFixtures.h"

#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "TempDir.h"

#include <fstream>
#include <stdexcept>

namespace nimbra::test {

namespace {

// A stream that failed to open also fails the check after the write, so one test covers both
// cases.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A pattern PNG for frame `frame`; later frames are grey, each of another depth, so that no two
// frames are alike (img2webp merges frames that are).
std::string WriteSource(const WebpSpec& spec, const std::string& scratch, int frame) {
    const std::string png = WebpFrameSource(scratch, frame);
    const PngColor color = frame > 0 ? PngColor::Gray : spec.alpha ? PngColor::Rgba : PngColor::Rgb;
    // Frames 0 and 1 have depth 8, frame 2 has 8 >> 1 = 4, frame 3 has 2 and frame 4 has 1. Frame
    // 5 would get 0, so five frames are the most this scheme can tell apart.
    const int depth = frame > 1 ? 8 >> (frame - 1) : 8;
    WritePng(png, {.width = spec.width, .height = spec.height, .color = color, .bitDepth = depth});
    return png;
}

} // namespace

std::string WebpFrameSource(const std::string& scratch, int frame) {
    return scratch + "/webp-frame" + std::to_string(frame) + ".png";
}

void WriteWebp(const std::string& path, const WebpSpec& spec, const std::string& scratch) {
    const std::string coded = scratch + "/coded.webp";
    // Animations are lossless whatever spec.lossless says, and alpha reaches only frame 0. A count
    // of 1 or less gives a still image.
    if (spec.frames > 1) {
        std::string frames;
        for (int frame = 0; frame < spec.frames; ++frame) {
            frames += " " + ShellQuote(WriteSource(spec, scratch, frame));
        }
        RunOrThrow("img2webp -lossless" + frames + " -o " + ShellQuote(coded));
    } else {
        // Without -exact, cwebp may change the colour under fully transparent pixels, and a
        // lossless file would no longer match its source PNG there.
        const std::string quality = spec.lossless ? " -lossless -exact" : " -q 80";
        RunOrThrow("cwebp -quiet" + quality + " " + ShellQuote(WriteSource(spec, scratch, 0)) +
                   " -o " + ShellQuote(coded));
    }
    std::string current = coded;
    if (!spec.iccProfile.empty()) {
        const std::string icc = scratch + "/profile.icc";
        WriteBytes(icc, spec.iccProfile);
        const std::string next = scratch + "/with-icc.webp";
        RunOrThrow("webpmux -set icc " + ShellQuote(icc) + " " + ShellQuote(current) + " -o " +
                   ShellQuote(next));
        current = next;
    }
    // The default of 0 adds no chunk. When a profile was set too, `current` is with-icc.webp here,
    // so the result carries both chunks.
    if (spec.exifOrientation >= 1 && spec.exifOrientation <= 8) {
        // A WebP EXIF chunk holds the TIFF data without the "Exif\0\0" of a JPEG marker.
        std::vector<uint8_t> exif = MakeExifBlock(spec.exifOrientation, 0);
        exif.erase(exif.begin(), exif.begin() + 6);
        const std::string exifFile = scratch + "/orientation.exif";
        WriteBytes(exifFile, exif);
        const std::string next = scratch + "/with-exif.webp";
        RunOrThrow("webpmux -set exif " + ShellQuote(exifFile) + " " + ShellQuote(current) +
                   " -o " + ShellQuote(next));
        current = next;
    }
    RunOrThrow("cp " + ShellQuote(current) + " " + ShellQuote(path));
}

void DecodeWebpWithDwebp(const std::string& webp, const std::string& png) {
    RunOrThrow("dwebp -quiet " + ShellQuote(webp) + " -o " + ShellQuote(png));
}

} // namespace nimbra::test
