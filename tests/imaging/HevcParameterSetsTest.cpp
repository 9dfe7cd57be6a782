/*
 * Checks that an HEVC sequence parameter set's picture size, and a unit's type, are read from raw
 * bytes. A bit-level writer turns each row of a table into a NAL unit, and the reader's answer
 * must match the row's size or be empty. Fields carry no markers, so the size is found only if
 * everything before it is skipped by the exact number of bits. Malformed units are spelled out
 * byte by byte in the last test.
 */
#include "HevcParameterSets.h"

#include "HevcHeifFixtures.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace nimbra::test {
namespace {

// The two flags are independent: a set profile adds 88 bits to the unit, a set level 8 more.
struct SubLayer {
    bool profile;
    bool level;
};

struct SpsCase {
    const char* name;
    std::vector<SubLayer> subLayers = {}; // beyond the first
    uint32_t chromaFormat = 1;
    uint64_t generalProfile = 0x0160000000ull; // the first 40 of its 88 bits; the rest are 0
    uint32_t width = 4032;
    uint32_t height = 3024;
    size_t bytesKept = 0; // all when 0
    int type = imaging::hevc::kSpsNalType;
    // Left empty, it means the reader must report no size.
    std::optional<imaging::hevc::CodedPictureSize> expected;
};

// Field order and widths follow the HEVC syntax up to the size. The sub-layer count goes into 3
// bits, so at most 7 entries fit.
std::vector<uint8_t> WriteSps(const SpsCase& c) {
    HevcBitWriter sps;
    sps.bits(0, 4); // sps_video_parameter_set_id
    sps.bits(c.subLayers.size(), 3);
    sps.bits(1, 1);
    sps.bits(c.generalProfile, 40);
    sps.bits(0, 48);
    sps.bits(93, 8); // general_level_idc
    for (const SubLayer& layer : c.subLayers) {
        sps.bits(layer.profile, 1);
        sps.bits(layer.level, 1);
    }
    if (!c.subLayers.empty()) {
        // Pads the flags to 16 bits: two sub-layers give 4 flag bits and 12 of padding, seven give
        // 14 and 2. Without sub-layers nothing is written.
        sps.bits(0, 2 * (8 - int(c.subLayers.size())));
    }
    // A second pass, because the flags of all sub-layers come before the first one's data.
    for (const SubLayer& layer : c.subLayers) {
        if (layer.profile) {
            sps.bits(0x5a5a5a5a5a, 40);
            sps.bits(0xa5a5a5a5a5a5, 48);
        }
        if (layer.level) {
            sps.bits(0xff, 8);
        }
    }
    sps.unsignedExpGolomb(0); // sps_seq_parameter_set_id
    sps.unsignedExpGolomb(c.chromaFormat);
    if (c.chromaFormat == 3) {
        sps.bits(0, 1);
    }
    sps.unsignedExpGolomb(c.width);
    sps.unsignedExpGolomb(c.height);
    sps.bits(0x2a, 7); // the fields after the size, which are not read
    std::vector<uint8_t> nal = sps.unit(c.type);
    if (c.bytesKept != 0) {
        // Cuts the finished unit, so the count includes the two header bytes.
        nal.resize(c.bytesKept);
    }
    return nal;
}

TEST(HevcParameterSets, ThePictureSizeIsReadPastTheProfileOfEverySubLayer) {
    using imaging::hevc::CodedPictureSize;
    const std::vector<SpsCase> cases = {
        {.name = "one sub-layer", .expected = CodedPictureSize{4032, 3024}},
        {.name = "three sub-layers, profile and level of some",
         .subLayers = {{true, true}, {false, true}},
         .expected = CodedPictureSize{4032, 3024}},
        {.name = "seven sub-layers",
         .subLayers = {{true, false},
                       {true, true},
                       {false, false},
                       {false, true},
                       {true, true},
                       {true, true},
                       {false, false}},
         .width = 64,
         .height = 64,
         .expected = CodedPictureSize{64, 64}},
        {.name = "4:4:4 with its colour plane flag",
         .chromaFormat = 3,
         .expected = CodedPictureSize{4032, 3024}},
        // A profile of zero bytes needs emulation prevention bytes, which are not data.
        {.name = "emulation prevention in the profile",
         .generalProfile = 0,
         .width = 16384,
         .height = 8,
         .expected = CodedPictureSize{16384, 8}},
        {.name = "32-bit sizes",
         .width = 0xfffffffe,
         .height = 1,
         .expected = CodedPictureSize{0xfffffffe, 1}},
        // The header, the first byte and the profile and level: the unit ends before the size.
        {.name = "cut short", .bytesKept = 2 + 1 + 12, .expected = std::nullopt},
        {.name = "a picture parameter set", .type = 34, .expected = std::nullopt},
    };
    for (const SpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> nal = WriteSps(c);
        EXPECT_EQ(imaging::hevc::NalUnitType(nal), c.type);
        const auto size = imaging::hevc::SpsPictureSize(nal);
        // Must stop the test on a mismatch: the lines below dereference the expected size whenever
        // one was read.
        ASSERT_EQ(size.has_value(), c.expected.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.expected->width);
            EXPECT_EQ(size->height, c.expected->height);
        }
    }
}

TEST(HevcParameterSets, BrokenUnitsStateNoSize) {
    // A width of more than 31 leading zeros codes no 32-bit value; a unit of a header only holds
    // nothing.
    std::vector<uint8_t> overlong = {0x42, 0x01, 0x01};
    overlong.insert(overlong.end(), 12, 0xff); // profile and level
    // The two leading 1 bits of 0xc0 code the ids 0 and 0, the second being the chroma format.
    // With both 0x03 bytes dropped, 6 + 16 + 16 + 8 = 46 zeros precede the next 1, in the width.
    overlong.insert(overlong.end(), {0xc0, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x80});
    EXPECT_FALSE(imaging::hevc::SpsPictureSize(overlong).has_value());
    EXPECT_FALSE(imaging::hevc::SpsPictureSize(std::vector<uint8_t>{0x42, 0x01}).has_value());
    // The type bits sit in the first byte, yet half a header still gives -1.
    EXPECT_EQ(imaging::hevc::NalUnitType(std::vector<uint8_t>{0x42}), -1);
}

} // namespace
} // namespace nimbra::test
