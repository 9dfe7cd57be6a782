#pragma once

// Single-image HEIC files assembled from HEVC NAL units, for tests of what a file hands the HEVC
// decoder: the units are taken from a file libheif wrote, changed, and packed again. The boxes
// are walked and written here on their own, independently of the reader under test.

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

using NalUnit = std::vector<uint8_t>;

struct HevcHeifParts {
    uint32_t width = 0; // the ispe property
    uint32_t height = 0;
    std::vector<uint8_t> configurationHeader; // the hvcC record before its arrays
    std::vector<NalUnit> configuration;       // the hvcC arrays' units, VPS, SPS, PPS
    std::vector<NalUnit> data;                // the item's data, each after a 4-byte length
};

// The parts of a HEIC holding one image and nothing else (as heif-enc writes one from an RGB
// PNG). Throws when the file is not of that shape.
HevcHeifParts ReadHevcHeifParts(const std::string& path);

// Writes ftyp, meta (hdlr, pitm, iinf, iloc, iprp with hvcC and ispe) and mdat for `parts`.
void WriteHevcHeif(const std::string& path, const HevcHeifParts& parts);

// The RBSP of a NAL unit, written a field at a time, most significant bit first.
class HevcBitWriter {
public:
    void bits(uint64_t value, int count);
    void bits(const std::vector<bool>& bits);
    void unsignedExpGolomb(uint32_t value); // ue(v)
    // The NAL unit: a header of `type`, the RBSP with its stop bit, and the emulation prevention
    // bytes a zero run needs.
    NalUnit unit(int type) const;

private:
    std::vector<bool> bits_;
};

// The HEVC NAL unit type of a unit.
int HevcNalType(const NalUnit& unit);
inline constexpr int kHevcSpsType = 33;

// `sps` with its coded picture size (pic_width/height_in_luma_samples) replaced, every other
// field kept. Throws unless the SPS has a single sub-layer, as x265 writes it for a still image.
NalUnit WithCodedPictureSize(const NalUnit& sps, uint32_t width, uint32_t height);

} // namespace nimbra::test
