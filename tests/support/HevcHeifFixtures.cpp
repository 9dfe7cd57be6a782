/*
 * Takes a single-image HEIC file apart into its HEVC units and packs such parts into a new file,
 * so that a test can change a unit in between. ReadHevcHeifParts walks the boxes down to the hvcC
 * record, the ispe size and the length-prefixed units in mdat; WriteHevcHeif builds the same
 * structure from the inside out, each box wrapping bytes that are already complete.
 * WithCodedPictureSize edits an SPS at bit level: RbspBits unpacks it, and HevcBitWriter codes the
 * new fields and packs the unit again. The parts are plain values, so a changed unit takes effect
 * only once it is put back into them before writing.
 */
#include "HevcHeifFixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace nimbra::test {

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian, as box fields and unit lengths are: the bytes 01 02 read as 258. The bound checked
// is the end of `bytes`; staying inside a particular box is up to the caller.
uint64_t ReadBig(const Bytes& bytes, size_t at, size_t size) {
    if (at + size > bytes.size()) {
        throw std::runtime_error("HEIC fixture: a field runs past its box");
    }
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// Writes the low `size` bytes of `value`, highest first, and drops whatever lies above them: 258
// in two bytes gives 01 02.
void PutBig(Bytes& out, uint64_t value, size_t size) {
    for (size_t i = size; i-- > 0;) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutType(Bytes& out, std::string_view type) {
    out.insert(out.end(), type.begin(), type.end());
}

// Half-open offsets into the whole file's bytes. For a box found by FindBox they cover the
// payload, without the 8-byte header.
struct Span {
    size_t begin = 0;
    size_t end = 0;
};

// The payload of the first box of `type` among the boxes in [begin, end), or nothing.
bool FindBox(const Bytes& file, Span within, std::string_view type, Span& found) {
    size_t at = within.begin;
    while (at + 8 <= within.end) {
        const size_t size = ReadBig(file, at, 4);
        // A size counts its own 8-byte header. The special sizes 0 (up to the end) and 1 (a 64-bit
        // size follows) are refused here as well; a size of 0 would otherwise keep the loop at the
        // same box for ever.
        if (size < 8 || at + size > within.end) {
            throw std::runtime_error("HEIC fixture: damaged box");
        }
        if (std::string_view(reinterpret_cast<const char*>(&file[at + 4]), 4) == type) {
            found = {at + 8, at + size};
            return true;
        }
        at += size;
    }
    return false;
}

Span RequireBox(const Bytes& file, Span within, std::string_view type) {
    Span found;
    if (!FindBox(file, within, type, found)) {
        throw std::runtime_error("HEIC fixture: no " + std::string(type) + " box");
    }
    return found;
}

Bytes Box(std::string_view type, const Bytes& payload) {
    Bytes box;
    PutBig(box, 8 + payload.size(), 4);
    PutType(box, type);
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

// The four bytes ahead of the payload are the version and 24 bits of flags, here always zero.
Bytes FullBox(std::string_view type, uint8_t version, const Bytes& payload) {
    Bytes body = {version, 0, 0, 0};
    body.insert(body.end(), payload.begin(), payload.end());
    return Box(type, body);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The units are regrouped, one array for each, whatever arrays they were read from. The count is a
// single byte, which limits the configuration to 255 units.
Bytes HvccBox(const HevcHeifParts& parts) {
    Bytes record = parts.configurationHeader;
    record.push_back(static_cast<uint8_t>(parts.configuration.size())); // an array per unit
    for (const NalUnit& unit : parts.configuration) {
        // The top bit marks the array as complete and the low six bits hold the unit type: an SPS,
        // type 33, gives 0xa1.
        record.push_back(static_cast<uint8_t>(0x80 | HevcNalType(unit)));
        PutBig(record, 1, 2);
        PutBig(record, unit.size(), 2);
        record.insert(record.end(), unit.begin(), unit.end());
    }
    return Box("hvcC", record);
}

Bytes MetaBox(const HevcHeifParts& parts, uint32_t dataOffset, uint32_t dataLength) {
    Bytes handler = {0, 0, 0, 0}; // pre_defined
    PutType(handler, "pict");
    handler.insert(handler.end(), 13, 0); // reserved, an empty name
    Bytes itemInfo;
    PutBig(itemInfo, 1, 2); // item 1
    PutBig(itemInfo, 0, 2); // not protected
    PutType(itemInfo, "hvc1");
    itemInfo.push_back(0); // an empty name
    Bytes itemInfos;
    PutBig(itemInfos, 1, 2);
    itemInfos = Concat({itemInfos, FullBox("infe", 2, itemInfo)});
    Bytes location = {0x44, 0x00}; // 4-byte offsets and lengths, no base offset
    PutBig(location, 1, 2);        // one item
    PutBig(location, 1, 2);        // item 1
    PutBig(location, 0, 2);        // in this file
    PutBig(location, 1, 2);        // one extent
    PutBig(location, dataOffset, 4);
    PutBig(location, dataLength, 4);
    Bytes extent;
    PutBig(extent, parts.width, 4);
    PutBig(extent, parts.height, 4);
    Bytes associations;
    PutBig(associations, 1, 4);                               // one item
    PutBig(associations, 1, 2);                               // item 1
    // Two associations follow, each a 1-based index into ipco with the top bit meaning essential:
    // 0x81 is the first property, 0x02 the second. The order of the boxes in ipco below must
    // match.
    associations.insert(associations.end(), {2, 0x81, 0x02}); // hvcC (essential), ispe
    const Bytes properties = Box("ipco", Concat({HvccBox(parts), FullBox("ispe", 0, extent)}));
    Bytes primary;
    PutBig(primary, 1, 2);
    return FullBox("meta", 0,
                   Concat({FullBox("hdlr", 0, handler), FullBox("pitm", 0, primary),
                           FullBox("iinf", 0, itemInfos), FullBox("iloc", 0, location),
                           Box("iprp", Concat({properties, FullBox("ipma", 0, associations)}))}));
}

// The bits of an RBSP, emulation prevention bytes taken out, up to its stop bit.
std::vector<bool> RbspBits(const NalUnit& unit) {
    std::vector<bool> bits;
    int zeros = 0;
    // Starts at 2 to skip the NAL unit header.
    for (size_t i = 2; i < unit.size(); ++i) {
        // A 3 after two zero bytes was put in by the encoder and is no data: 00 00 03 01 yields 00
        // 00 01. The zero count starts afresh after it.
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        for (int b = 7; b >= 0; --b) {
            bits.push_back((unit[i] >> b & 1) != 0);
        }
    }
    while (!bits.empty() && !bits.back()) {
        bits.pop_back();
    }
    if (bits.empty()) {
        throw std::runtime_error("HEIC fixture: an SPS without a stop bit");
    }
    bits.pop_back();
    return bits;
}

// Counts the leading zeros, then reads that many bits after the 1: 00101 has two zeros, value
// becomes binary 101, which is 5, and the result is 4. `at` ends just past the code; running out
// of bits throws from at().
uint32_t ReadExpGolomb(const std::vector<bool>& bits, size_t& at) {
    int zeros = 0;
    while (!bits.at(at++)) {
        ++zeros;
    }
    uint32_t value = 1;
    for (int i = 0; i < zeros; ++i) {
        value = value << 1 | uint32_t{bits.at(at++)};
    }
    return value - 1;
}

} // namespace

void HevcBitWriter::bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bits_.push_back((value >> i & 1) != 0);
    }
}

void HevcBitWriter::bits(const std::vector<bool>& bits) {
    bits_.insert(bits_.end(), bits.begin(), bits.end());
}

void HevcBitWriter::unsignedExpGolomb(uint32_t value) {
    // 64 bits wide, so that adding 1 to the largest 32-bit value does not wrap. For 4, coded is 5
    // (binary 101) and length 2, so 00 and then 101 are written.
    const uint64_t coded = uint64_t{value} + 1;
    int length = 0;
    while ((coded >> length) > 1) {
        ++length;
    }
    bits(0, length);
    bits(coded, length + 1);
}

NalUnit HevcBitWriter::unit(int type) const {
    // Works on a copy, so the writer can take more fields after a call.
    std::vector<bool> rbsp = bits_;
    rbsp.push_back(true); // the stop bit, then zeros to a whole byte
    while (rbsp.size() % 8 != 0) {
        rbsp.push_back(false);
    }
    NalUnit nal = {static_cast<uint8_t>(type << 1), 1}; // layer 0, temporal id 0
    int zeros = 0;
    for (size_t i = 0; i < rbsp.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t b = 0; b < 8; ++b) {
            byte = static_cast<uint8_t>(byte << 1 | uint8_t{rbsp[i + b]});
        }
        // After two zero bytes, a byte of 0 to 3 could be taken for a start code or an escape, so
        // a 3 goes in first: 00 00 01 becomes 00 00 03 01. The byte itself then counts towards the
        // next run.
        if (zeros >= 2 && byte <= 3) {
            nal.push_back(3);
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        nal.push_back(byte);
    }
    return nal;
}

int HevcNalType(const NalUnit& unit) {
    return unit.size() < 2 ? -1 : unit[0] >> 1 & 0x3f;
}

HevcHeifParts ReadHevcHeifParts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Span meta = RequireBox(file, {0, file.size()}, "meta");
    // meta is a full box: its children begin after the version and flags.
    const Span metaChildren{meta.begin + 4, meta.end};
    Span references;
    if (FindBox(file, metaChildren, "iref", references)) {
        throw std::runtime_error("HEIC fixture: the image is made of others (a grid)");
    }
    const Span properties = RequireBox(file, RequireBox(file, metaChildren, "iprp"), "ipco");
    const Span hvcc = RequireBox(file, properties, "hvcC");
    const Span ispe = RequireBox(file, properties, "ispe");

    HevcHeifParts parts;
    parts.width = static_cast<uint32_t>(ReadBig(file, ispe.begin + 4, 4));
    parts.height = static_cast<uint32_t>(ReadBig(file, ispe.begin + 8, 4));
    constexpr size_t kHeaderBytes = 22;
    parts.configurationHeader.assign(file.begin() + long(hvcc.begin),
                                     file.begin() + long(hvcc.begin + kHeaderBytes));
    size_t at = hvcc.begin + kHeaderBytes;
    const uint64_t arrays = ReadBig(file, at++, 1);
    for (uint64_t a = 0; a < arrays; ++a) {
        // Skips the array's type byte, since HvccBox derives it again from each unit.
        const uint64_t units = ReadBig(file, at + 1, 2);
        at += 3;
        for (uint64_t u = 0; u < units; ++u) {
            const size_t length = ReadBig(file, at, 2);
            parts.configuration.emplace_back(file.begin() + long(at + 2),
                                             file.begin() + long(at + 2 + length));
            at += 2 + length;
        }
    }
    // The file holds one image, so its data is all of mdat.
    const Span mdat = RequireBox(file, {meta.end, file.size()}, "mdat");
    for (at = mdat.begin; at < mdat.end;) {
        const size_t length = ReadBig(file, at, 4);
        if (at + 4 + length > mdat.end) {
            throw std::runtime_error("HEIC fixture: mdat holds more than one image's data");
        }
        parts.data.emplace_back(file.begin() + long(at + 4), file.begin() + long(at + 4 + length));
        at += 4 + length;
    }
    return parts;
}

void WriteHevcHeif(const std::string& path, const HevcHeifParts& parts) {
    Bytes data;
    for (const NalUnit& unit : parts.data) {
        PutBig(data, unit.size(), 4);
        data.insert(data.end(), unit.begin(), unit.end());
    }
    Bytes brands;
    PutType(brands, "heic");
    PutBig(brands, 0, 4);
    PutType(brands, "mif1");
    PutType(brands, "heic");
    const Bytes fileType = Box("ftyp", brands);
    // The data's offset does not change the size of the meta box, which holds it.
    const size_t metaSize = MetaBox(parts, 0, 0).size();
    // The 8 steps over mdat's own header to the first unit's length. ftyp takes 24 bytes, so a
    // meta box of 300 puts the data at 332.
    const uint32_t dataOffset = static_cast<uint32_t>(fileType.size() + metaSize + 8);
    const Bytes file =
        Concat({fileType, MetaBox(parts, dataOffset, uint32_t(data.size())), Box("mdat", data)});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

NalUnit WithCodedPictureSize(const NalUnit& sps, uint32_t width, uint32_t height) {
    const std::vector<bool> bits = RbspBits(sps);
    // vps id (4 bits), max_sub_layers_minus1 (3), temporal id nesting (1), then with one
    // sub-layer a profile_tier_level of 96 bits.
    size_t at = 4;
    uint32_t subLayersMinus1 = 0;
    for (int i = 0; i < 3; ++i) {
        subLayersMinus1 = subLayersMinus1 << 1 | uint32_t{bits.at(at++)};
    }
    if (subLayersMinus1 != 0) {
        throw std::runtime_error("HEIC fixture: an SPS with more than one sub-layer");
    }
    // The nesting flag and the profile_tier_level. That length holds only for one sub-layer, hence
    // the check above.
    at += 1 + 96;
    ReadExpGolomb(bits, at); // sps_seq_parameter_set_id
    if (ReadExpGolomb(bits, at) == 3) {
        ++at; // separate_colour_plane_flag
    }
    const std::vector<bool> prefix(bits.begin(), bits.begin() + long(at));
    // Both old sizes are read only to move `at` past them.
    ReadExpGolomb(bits, at);
    ReadExpGolomb(bits, at);
    HevcBitWriter changed;
    changed.bits(prefix);
    changed.unsignedExpGolomb(width);
    changed.unsignedExpGolomb(height);
    // The tail carries no stop bit, as RbspBits removed it; unit() adds a new one and redoes the
    // padding and escapes. This is needed because the new sizes can take a different number of
    // bits: 64 codes in 13, 4096 in 25.
    changed.bits(std::vector<bool>(bits.begin() + long(at), bits.end()));
    return changed.unit(HevcNalType(sps));
}

} // namespace nimbra::test
