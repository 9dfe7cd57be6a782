#pragma once

// The harness the raster format fuzz targets share: the input goes to a file (the readers take
// paths), is probed, passed through and read row by row. A PtlException is the expected answer
// to a bad file; anything else escaping, a crash, a leak or a sanitizer report is a finding.

#include "Formats.h"
#include "ImageFile.h"
#include "PtlException.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace nimbra::fuzz {

struct FormatUnderTest {
    imaging::ImageInfo (*probe)(imaging::ImageFile&);
    std::optional<imaging::EncodedImage> (*passThrough)(imaging::ImageFile&,
                                                        const imaging::ImageInfo&);
    std::unique_ptr<imaging::PixelReader> (*openPixels)(const std::string&);
};

// Rows are read up to this many pixels per input. A few hundred bytes of RLE BMP, or of fax data
// that ends early, describe gigapixel images that convert in seconds but take minutes under the
// sanitizers; the rows after the first few million pixels go through the same code as the ones
// before.
inline constexpr uint64_t kMaxPixelsPerInput = uint64_t{1} << 22;

inline std::string InputPath(const char* extension) {
    static const std::string path =
        "/tmp/nimbra-fuzz-" + std::to_string(::getpid()) + "." + extension;
    return path;
}

inline void RunReaders(const uint8_t* data, size_t size, const char* extension,
                       const FormatUnderTest& format) {
    const std::string path = InputPath(extension);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        imaging::ImageFile file(path);
        const imaging::ImageInfo info = format.probe(file);
        if (const auto encoded = format.passThrough(file, info)) {
            volatile uint64_t total = encoded->dataSize();
            (void)total;
        }
    } catch (const PtlException&) {
    }
    try {
        const auto reader = format.openPixels(path);
        const imaging::PixelLayout& layout = reader->layout();
        std::vector<uint8_t> color(layout.colorRowBytes());
        std::vector<uint8_t> alpha(layout.alphaRowBytes());
        const uint64_t rows = std::min<uint64_t>(
            layout.height, kMaxPixelsPerInput / std::max<uint64_t>(layout.width, 1));
        for (uint64_t y = 0; y < rows; ++y) {
            reader->readRow(color.data(), alpha.empty() ? nullptr : alpha.data());
        }
    } catch (const PtlException&) {
    }
}

} // namespace nimbra::fuzz
