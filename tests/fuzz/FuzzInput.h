#pragma once

// The image layer reads files by path, so each fuzz input is written to one scratch file (in
// memory-backed /dev/shm where there is one) and read from there.

#include "PixelReader.h"
#include "PtlException.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace nimbra::fuzz {

inline const std::string& ScratchPath() {
    static const std::string path =
        (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
        "/nimbra-fuzz-" + std::to_string(getpid());
    return path;
}

inline const std::string& WriteInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

// Reads every row of images small enough to keep one run quick; larger ones are only opened.
inline void ReadRows(imaging::PixelReader& reader) {
    const imaging::PixelLayout& layout = reader.layout();
    if (uint64_t{layout.width} * layout.height > (uint64_t{1} << 22)) {
        return;
    }
    std::vector<uint8_t> color(layout.colorRowBytes());
    std::vector<uint8_t> alpha(layout.alphaRowBytes() + 1);
    for (uint32_t y = 0; y < layout.height; ++y) {
        reader.readRow(color.data(), alpha.data());
    }
}

} // namespace nimbra::fuzz
