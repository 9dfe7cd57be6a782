#include "HevcParameterSets.h"

#include <vector>

namespace nimbra::imaging::hevc {

namespace {

constexpr size_t kNalHeaderBytes = 2;
// An Exp-Golomb code of more leading zeros codes a value beyond 32 bits.
constexpr int kMaxLeadingZeros = 31;
// profile_tier_level: the general profile (profile space, tier, idc, 32 compatibility flags, 48
// bits of constraint flags) and the general level; then per sub-layer the same profile and level.
constexpr int kGeneralProfileBits = 88;
constexpr int kLevelBits = 8;
constexpr int kMaxSubLayerCount = 8;

// The RBSP of a NAL unit: its payload after the header with the emulation prevention bytes (the
// 0x03 after two zero bytes) taken out.
std::vector<uint8_t> RbspOf(std::span<const uint8_t> nal) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (size_t i = kNalHeaderBytes; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    return rbsp;
}

// Reads bits most significant first; reading past the end sets `failed` and yields zeros.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }

    uint32_t bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value = value << 1 | bit();
        }
        return value;
    }

    void skip(int count) {
        if (position_ + static_cast<size_t>(count) > bytes_.size() * 8) {
            failed_ = true;
            position_ = bytes_.size() * 8;
            return;
        }
        position_ += static_cast<size_t>(count);
    }

    // ue(v): an unsigned Exp-Golomb code.
    uint32_t unsignedExpGolomb() {
        int zeros = 0;
        while (!failed_ && bit() == 0) {
            if (++zeros > kMaxLeadingZeros) {
                failed_ = true;
                return 0;
            }
        }
        if (failed_) {
            return 0;
        }
        const uint64_t value = (uint64_t{1} << zeros) - 1 + bits(zeros);
        return static_cast<uint32_t>(value);
    }

private:
    uint32_t bit() {
        if (position_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const uint32_t value = bytes_[position_ / 8] >> (7 - position_ % 8) & 1u;
        ++position_;
        return value;
    }

    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

void SkipProfileTierLevel(BitReader& reader, int maxSubLayersMinus1) {
    reader.skip(kGeneralProfileBits + kLevelBits);
    bool profilePresent[kMaxSubLayerCount] = {};
    bool levelPresent[kMaxSubLayerCount] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = reader.bits(1) != 0;
        levelPresent[i] = reader.bits(1) != 0;
    }
    if (maxSubLayersMinus1 > 0) {
        reader.skip(2 * (kMaxSubLayerCount - maxSubLayersMinus1)); // reserved_zero_2bits
    }
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        reader.skip((profilePresent[i] ? kGeneralProfileBits : 0) +
                    (levelPresent[i] ? kLevelBits : 0));
    }
}

} // namespace

int NalUnitType(std::span<const uint8_t> nal) {
    return nal.size() < kNalHeaderBytes ? -1 : nal[0] >> 1 & 0x3f;
}

std::optional<CodedPictureSize> SpsPictureSize(std::span<const uint8_t> nal) {
    if (NalUnitType(nal) != kSpsNalType) {
        return std::nullopt;
    }
    const std::vector<uint8_t> rbsp = RbspOf(nal);
    BitReader reader(rbsp);
    reader.skip(4); // sps_video_parameter_set_id
    const int maxSubLayersMinus1 = static_cast<int>(reader.bits(3));
    reader.skip(1); // sps_temporal_id_nesting_flag
    if (maxSubLayersMinus1 >= kMaxSubLayerCount) {
        return std::nullopt; // 7 at most
    }
    SkipProfileTierLevel(reader, maxSubLayersMinus1);
    reader.unsignedExpGolomb(); // sps_seq_parameter_set_id
    const uint32_t chromaFormat = reader.unsignedExpGolomb();
    if (chromaFormat == 3) {
        reader.skip(1); // separate_colour_plane_flag
    }
    CodedPictureSize size;
    size.width = reader.unsignedExpGolomb();
    size.height = reader.unsignedExpGolomb();
    if (reader.failed()) {
        return std::nullopt;
    }
    return size;
}

} // namespace nimbra::imaging::hevc
