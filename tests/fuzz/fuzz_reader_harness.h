#pragma once

// The harness the raster format fuzz targets share: the input goes to a file (the readers take
// paths), is probed, passed through and read row by row, page after page for a multi-page file.
// A PtlException is the expected answer to a bad file; anything else escaping, a crash, a leak
// or a sanitizer report is a finding.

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
    imaging::ImageInfo (*probe)(imaging::ImageFile&, uint32_t page);
    std::optional<imaging::EncodedImage> (*passThrough)(imaging::ImageFile&,
                                                        const imaging::ImageInfo&, uint32_t page);
    std::unique_ptr<imaging::PixelReader> (*openPixels)(const std::string&, uint32_t page);
};

// Pages of a multi-page input are read up to this many: later ones go through the same code.
inline constexpr uint32_t kMaxPagesPerInput = 4;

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
    uint32_t pages = 1;
    uint64_t pixelsLeft = kMaxPixelsPerInput;
    for (uint32_t page = 0; page < pages && page < kMaxPagesPerInput; ++page) {
        try {
            imaging::ImageFile file(path);
            const imaging::ImageInfo info = format.probe(file, page);
            if (page == 0) {
                pages = info.documentPages;
            }
            if (const auto encoded = format.passThrough(file, info, page)) {
                volatile uint64_t total = encoded->dataSize();
                (void)total;
            }
        } catch (const PtlException&) {
        }
        try {
            const auto reader = format.openPixels(path, page);
            const imaging::PixelLayout& layout = reader->layout();
            std::vector<uint8_t> color(layout.colorRowBytes());
            std::vector<uint8_t> alpha(layout.alphaRowBytes());
            const uint64_t width = std::max<uint64_t>(layout.width, 1);
            const uint64_t rows = std::min<uint64_t>(layout.height, pixelsLeft / width);
            for (uint64_t y = 0; y < rows; ++y) {
                reader->readRow(color.data(), alpha.empty() ? nullptr : alpha.data());
            }
            pixelsLeft -= rows * width;
        } catch (const PtlException&) {
        }
    }
}

} // namespace nimbra::fuzz
