/*
 * Unpacks and checks embedded ICC profiles, where any failure yields an empty vector instead of an
 * exception, and brings palettes to full length.
 */
#include "PngIcc.h"

#include "Probe.h"

#include <cstring>
#include <zlib.h>

namespace nimbra::imaging::png {

namespace {

constexpr size_t kMaxIccBytes = 16u << 20;

} // namespace

std::vector<uint8_t> InflateIccProfile(const std::vector<uint8_t>& compressed, int components) {
    if (compressed.empty()) {
        return {};
    }
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return {};
    }
    std::vector<uint8_t> profile;
    std::vector<uint8_t> chunk(1 << 16);
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK && profile.size() <= kMaxIccBytes) {
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&zs, Z_NO_FLUSH);
        profile.insert(profile.end(), chunk.begin(), chunk.begin() + (chunk.size() - zs.avail_out));
    }
    inflateEnd(&zs);
    // Input that is cut short ends in an error status and reaching the size cap leaves Z_OK, so
    // both are refused here.
    if (status != Z_STREAM_END || !IccProfileFits(profile, components)) {
        return {};
    }
    return profile;
}

std::vector<uint8_t> FullPngPalette(const std::vector<uint8_t>& palette, int bitDepth) {
    std::vector<uint8_t> full = palette;
    // A 4-bit image gets 3 << 4 = 48 bytes; a longer palette is cut to that.
    full.resize(size_t{3} << bitDepth, 0);
    return full;
}

} // namespace nimbra::imaging::png
