#include "HeifBoxes.h"

#include "HevcParameterSets.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace nimbra::imaging::heif {

namespace {

// The boxes read whole here (iloc, ipma, hvcC, ispe) are tables of a few kilobytes; a larger
// one is damage.
constexpr uint64_t kMaxTableBytes = uint64_t{16} << 20;
// A still image's data holds a few NAL units per tile (parameter sets, SEI, slices); this many
// in one file is damage, and walking them would cost more than decoding the image.
constexpr uint64_t kMaxDataNalUnits = uint64_t{1} << 20;
// An SPS codes the picture size within its first bytes, even with seven sub-layers and
// emulation prevention bytes; what follows is not needed to read it.
constexpr size_t kSpsBytesRead = 512;
// The HEVC configuration record before its arrays of NAL units.
constexpr size_t kHvccHeaderBytes = 22;
// libheif hands the decoder an item's data as NAL units each after a four-byte length.
constexpr uint64_t kDataNalLengthBytes = 4;

[[noreturn]] void ThrowCorrupt(const ImageFile& file, const std::string& reason) {
    ThrowImageError(PtlException::CorruptImage, file.path(), "damaged HEIF: " + reason);
}

struct Box {
    uint32_t type = 0;
    uint64_t payload = 0; // offset in the file of what follows the header
    uint64_t length = 0;  // of the payload
};

// Reads big-endian fields of a box read into memory; running past its end is damage.
class Cursor {
public:
    Cursor(const ImageFile& file, std::span<const uint8_t> bytes, const char* what)
        : file_(file), bytes_(bytes), what_(what) {}

    uint64_t number(size_t size) {
        need(size);
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            value = value << 8 | bytes_[position_++];
        }
        return value;
    }
    uint8_t u8() { return static_cast<uint8_t>(number(1)); }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }

    std::span<const uint8_t> bytes(size_t size) {
        need(size);
        const std::span<const uint8_t> part = bytes_.subspan(position_, size);
        position_ += size;
        return part;
    }
    void skip(size_t size) { bytes(size); }

private:
    void need(size_t size) const {
        if (size > bytes_.size() - position_) {
            ThrowCorrupt(file_, std::string("the ") + what_ + " ends early");
        }
    }

    const ImageFile& file_;
    std::span<const uint8_t> bytes_;
    const char* what_;
    size_t position_ = 0;
};

// The box at `offset`, which must end by `end`; nothing when it does not.
std::optional<Box> BoxAt(const ImageFile& file, uint64_t offset, uint64_t end) {
    uint8_t header[16];
    if (end - offset < 8) {
        return std::nullopt;
    }
    file.readExactly(offset, header, 8);
    const auto field = [&](size_t at, size_t size) {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) {
            value = value << 8 | header[at + i];
        }
        return value;
    };
    uint64_t size = field(0, 4);
    uint64_t headerBytes = 8;
    if (size == 1) {
        if (end - offset < 16) {
            return std::nullopt;
        }
        file.readExactly(offset + 8, header + 8, 8);
        size = field(8, 8);
        headerBytes = 16;
    } else if (size == 0) {
        size = end - offset; // the box runs to the end of its container
    }
    if (size < headerBytes || size > end - offset) {
        return std::nullopt;
    }
    return Box{static_cast<uint32_t>(field(4, 4)), offset + headerBytes, size - headerBytes};
}

// The boxes from `begin` up to the first that does not end by `end`, and whether they fill the
// range.
std::pair<std::vector<Box>, bool> BoxesUpToDamage(const ImageFile& file, uint64_t begin,
                                                  uint64_t end) {
    std::vector<Box> boxes;
    for (uint64_t offset = begin; offset < end;) {
        const std::optional<Box> box = BoxAt(file, offset, end);
        if (!box) {
            return {std::move(boxes), false};
        }
        boxes.push_back(*box);
        offset = box->payload + box->length;
    }
    return {std::move(boxes), true};
}

// The boxes from `begin` to `end`, which they must fill.
std::vector<Box> ChildBoxes(const ImageFile& file, uint64_t begin, uint64_t end) {
    auto [boxes, filled] = BoxesUpToDamage(file, begin, end);
    if (!filled) {
        ThrowCorrupt(file, "a box is larger than its container");
    }
    return std::move(boxes);
}

// The boxes at the top of the file as libheif reads them: up to the first one that does not fit
// in the file (libheif stops there and keeps what it read).
std::vector<Box> TopLevelBoxes(const ImageFile& file) {
    return BoxesUpToDamage(file, 0, file.size()).first;
}

std::vector<uint8_t> ReadTable(const ImageFile& file, const Box& box) {
    if (box.length > kMaxTableBytes) {
        ThrowCorrupt(file, "a property or location table is implausibly large");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(box.length));
    file.readExactly(box.payload, bytes.data(), bytes.size());
    return bytes;
}

const Box* FindBox(const std::vector<Box>& boxes, uint32_t type) {
    const auto found =
        std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

struct Extent {
    uint64_t offset = 0; // in the file
    uint64_t length = 0;
};

// iloc: where each item's data lies, as extents of the file. Data of another file (a data
// reference) or of another item (construction method 2) is not read by libheif either and is
// left out.
std::map<uint32_t, std::vector<Extent>> ReadItemLocations(const ImageFile& file, const Box& iloc,
                                                          const Box* idat) {
    const std::vector<uint8_t> table = ReadTable(file, iloc);
    Cursor in(file, table, "iloc box");
    const uint8_t version = in.u8();
    in.skip(3); // flags
    const uint8_t sizes = in.u8();
    const uint8_t moreSizes = in.u8();
    const size_t offsetSize = sizes >> 4;
    const size_t lengthSize = sizes & 0x0f;
    const size_t baseOffsetSize = moreSizes >> 4;
    const size_t indexSize = version == 1 || version == 2 ? moreSizes & 0x0f : 0;
    for (const size_t size : {offsetSize, lengthSize, baseOffsetSize, indexSize}) {
        if (size != 0 && size != 4 && size != 8) {
            ThrowCorrupt(file, "the iloc box has a field size other than 0, 4 or 8");
        }
    }
    if (version > 2) {
        ThrowCorrupt(file, "the iloc box has an unknown version");
    }
    std::map<uint32_t, std::vector<Extent>> locations;
    const uint32_t items = version < 2 ? in.u16() : in.u32();
    for (uint32_t i = 0; i < items; ++i) {
        const uint32_t id = version < 2 ? in.u16() : in.u32();
        const int constructionMethod = version == 0 ? 0 : in.u16() & 0x0f;
        const uint16_t dataReference = in.u16();
        const uint64_t baseOffset = in.number(baseOffsetSize);
        const uint16_t extentCount = in.u16();
        std::vector<Extent> extents;
        for (uint16_t e = 0; e < extentCount; ++e) {
            in.skip(indexSize);
            const uint64_t offset = in.number(offsetSize);
            const uint64_t length = in.number(lengthSize);
            // Offsets are counted from the start of the file or of the idat box's data; libheif
            // reads an extent that runs past the idat box on into the file, and so does this.
            const uint64_t start =
                constructionMethod == 1 ? (idat != nullptr ? idat->payload : file.size()) : 0;
            const uint64_t limit = file.size();
            uint64_t begin = 0;
            if (__builtin_add_overflow(start, baseOffset, &begin) ||
                __builtin_add_overflow(begin, offset, &begin) || begin >= limit) {
                extents.push_back({limit, 0}); // nothing of this extent is in the file
                continue;
            }
            // A length of 0 stands for all the data up to the end.
            const uint64_t available = limit - begin;
            extents.push_back({begin, length == 0 ? available : std::min(length, available)});
        }
        if (dataReference == 0 && constructionMethod <= 1) {
            locations[id] = std::move(extents);
        }
    }
    return locations;
}

// The parameter sets in an hvcC property: a configuration record, then arrays of NAL units
// each after a two-byte length.
std::vector<std::vector<uint8_t>> ReadHvccParameterSets(const ImageFile& file, const Box& hvcc) {
    const std::vector<uint8_t> record = ReadTable(file, hvcc);
    Cursor in(file, record, "hvcC box");
    in.skip(kHvccHeaderBytes);
    std::vector<std::vector<uint8_t>> sets;
    const uint8_t arrays = in.u8();
    for (uint8_t a = 0; a < arrays; ++a) {
        in.skip(1); // completeness and the NAL unit type the array claims to hold
        const uint16_t units = in.u16();
        for (uint16_t u = 0; u < units; ++u) {
            const std::span<const uint8_t> nal = in.bytes(in.u16());
            // The decoder is handed every unit, whatever type the array claims.
            if (hevc::NalUnitType(nal) == hevc::kSpsNalType) {
                sets.emplace_back(nal.begin(), nal.end());
            }
        }
    }
    return sets;
}

Size ReadSpatialExtent(const ImageFile& file, const Box& ispe) {
    const std::vector<uint8_t> property = ReadTable(file, ispe);
    Cursor in(file, property, "ispe box");
    in.skip(4); // version and flags
    Size size;
    size.width = in.u32();
    size.height = in.u32();
    return size;
}

// iinf: the type of each item. Entries of versions 0 and 1 name no type.
std::vector<std::pair<uint32_t, uint32_t>> ReadItemTypes(const ImageFile& file, const Box& iinf) {
    if (iinf.length < 6) {
        ThrowCorrupt(file, "the iinf box ends early");
    }
    uint8_t version = 0;
    file.readExactly(iinf.payload, &version, 1);
    const uint64_t entriesStart = iinf.payload + 4 + (version == 0 ? 2 : 4);
    std::vector<std::pair<uint32_t, uint32_t>> types;
    for (const Box& infe : ChildBoxes(file, entriesStart, iinf.payload + iinf.length)) {
        if (infe.type != FourCc("infe")) {
            continue;
        }
        const std::vector<uint8_t> entry = ReadTable(file, infe);
        Cursor in(file, entry, "infe box");
        const uint8_t entryVersion = in.u8();
        in.skip(3); // flags
        if (entryVersion < 2) {
            continue;
        }
        const uint32_t id = entryVersion == 2 ? in.u16() : in.u32();
        in.skip(2); // protection index
        types.emplace_back(id, in.u32());
    }
    return types;
}

// ipma: the property indexes, counted from 1 in ipco, that each item is associated with.
std::map<uint32_t, std::vector<size_t>> ReadPropertyAssociations(const ImageFile& file,
                                                                 const std::vector<Box>& iprp) {
    std::map<uint32_t, std::vector<size_t>> associations;
    for (const Box& ipma : iprp) {
        if (ipma.type != FourCc("ipma")) {
            continue;
        }
        const std::vector<uint8_t> table = ReadTable(file, ipma);
        Cursor in(file, table, "ipma box");
        const uint8_t version = in.u8();
        const uint32_t flags = static_cast<uint32_t>(in.number(3));
        const uint32_t entries = in.u32();
        for (uint32_t e = 0; e < entries; ++e) {
            std::vector<size_t>& indexes = associations[version < 1 ? in.u16() : in.u32()];
            const uint8_t count = in.u8();
            for (uint8_t a = 0; a < count; ++a) {
                indexes.push_back((flags & 1) != 0 ? in.u16() & 0x7fff : in.u8() & 0x7f);
            }
        }
    }
    return associations;
}

// An item's data: its extents read as one run of bytes.
class ItemData {
public:
    ItemData(const ImageFile& file, const std::vector<Extent>& extents)
        : file_(file), extents_(extents) {
        for (const Extent& extent : extents) {
            size_ += extent.length;
        }
    }

    uint64_t size() const { return size_; }

    // Reads `count` bytes at `position`, which the caller keeps within size().
    void readAt(uint64_t position, uint8_t* out, size_t count) const {
        for (const Extent& extent : extents_) {
            if (count == 0) {
                return;
            }
            if (position >= extent.length) {
                position -= extent.length;
                continue;
            }
            const size_t part =
                static_cast<size_t>(std::min<uint64_t>(count, extent.length - position));
            file_.readExactly(extent.offset + position, out, part);
            out += part;
            count -= part;
            position = 0;
        }
    }

private:
    const ImageFile& file_;
    const std::vector<Extent>& extents_;
    uint64_t size_ = 0;
};

// The SPS NAL units in an item's data. `nalUnits` counts the units walked over the whole file.
std::vector<std::vector<uint8_t>> DataParameterSets(const ImageFile& file, const ItemData& data,
                                                    uint64_t& nalUnits) {
    std::vector<std::vector<uint8_t>> sets;
    uint64_t position = 0;
    while (data.size() - position >= kDataNalLengthBytes) {
        if (++nalUnits > kMaxDataNalUnits) {
            ThrowCorrupt(file, "the image data holds too many NAL units");
        }
        uint8_t length[kDataNalLengthBytes];
        data.readAt(position, length, sizeof length);
        position += kDataNalLengthBytes;
        const uint64_t nalLength = uint64_t{length[0]} << 24 | uint64_t{length[1]} << 16 |
                                   uint64_t{length[2]} << 8 | length[3];
        if (nalLength > data.size() - position) {
            break; // libheif refuses the data here and decodes nothing
        }
        uint8_t header[2] = {};
        if (nalLength >= sizeof header) {
            data.readAt(position, header, sizeof header);
        }
        if (hevc::NalUnitType({header, static_cast<size_t>(nalLength)}) == hevc::kSpsNalType) {
            std::vector<uint8_t> sps(std::min<uint64_t>(nalLength, kSpsBytesRead));
            data.readAt(position, sps.data(), sps.size());
            sets.push_back(std::move(sps));
        }
        position += nalLength;
    }
    return sets;
}

// The output size a grid or overlay descriptor states: version and flags, then for a grid the
// rows and columns, for an overlay the fill colour (four 16-bit values), then the width and
// height, of 32 bits where flag 1 is set and of 16 bits otherwise.
Size CanvasSize(const ImageFile& file, const ItemData& data, bool overlay) {
    uint8_t descriptor[20] = {};
    const size_t size = static_cast<size_t>(std::min<uint64_t>(data.size(), sizeof descriptor));
    data.readAt(0, descriptor, size);
    Cursor in(file, {descriptor, size}, overlay ? "overlay descriptor" : "grid descriptor");
    in.skip(1); // version
    const size_t fieldBytes = (in.u8() & 1) != 0 ? 4 : 2;
    in.skip(overlay ? 8 : 2);
    Size canvas;
    canvas.width = static_cast<uint32_t>(in.number(fieldBytes));
    canvas.height = static_cast<uint32_t>(in.number(fieldBytes));
    return canvas;
}

// iref: the items each derived image (grid, overlay, identity) is made of, its dimg references.
std::map<uint32_t, std::vector<uint32_t>> ReadDerivations(const ImageFile& file, const Box& iref) {
    if (iref.length < 4) {
        ThrowCorrupt(file, "the iref box ends early");
    }
    uint8_t version = 0;
    file.readExactly(iref.payload, &version, 1);
    const size_t idBytes = version == 0 ? 2 : 4;
    std::map<uint32_t, std::vector<uint32_t>> derivations;
    for (const Box& reference : ChildBoxes(file, iref.payload + 4, iref.payload + iref.length)) {
        if (reference.type != FourCc("dimg")) {
            continue;
        }
        const std::vector<uint8_t> table = ReadTable(file, reference);
        Cursor in(file, table, "dimg reference");
        std::vector<uint32_t>& parts = derivations[static_cast<uint32_t>(in.number(idBytes))];
        const uint16_t count = in.u16();
        for (uint16_t i = 0; i < count; ++i) {
            parts.push_back(static_cast<uint32_t>(in.number(idBytes)));
        }
    }
    return derivations;
}

// Fills `item`'s declared size and the parameter sets of its hvcC properties from the properties
// at `indexes` (counted from 1); says whether it has an hvcC property.
bool ReadItemProperties(const ImageFile& file, const std::vector<size_t>& indexes,
                        const std::vector<Box>& properties, HeifItem& item) {
    bool hevc = false;
    for (const size_t index : indexes) {
        if (index == 0 || index > properties.size()) {
            continue; // no property, or one that libheif cannot find either
        }
        const Box& property = properties[index - 1];
        if (property.type == FourCc("hvcC")) {
            hevc = true;
            for (std::vector<uint8_t>& sps : ReadHvccParameterSets(file, property)) {
                item.sequenceParameterSets.push_back(std::move(sps));
            }
        } else if (property.type == FourCc("ispe") && !item.declaredSize) {
            item.declaredSize = ReadSpatialExtent(file, property);
        }
    }
    return hevc;
}

} // namespace

std::vector<HeifItem> ReadHeifItems(const ImageFile& file) {
    const std::vector<Box> top = TopLevelBoxes(file);
    const auto isMeta = [](const Box& box) { return box.type == FourCc("meta"); };
    // Which of several libheif describes the images by depends on how far it reads each; a file
    // has one.
    if (std::count_if(top.begin(), top.end(), isMeta) > 1) {
        ThrowCorrupt(file, "the file holds more than one meta box");
    }
    const auto meta = std::find_if(top.begin(), top.end(), isMeta);
    if (meta == top.end() || meta->length < 4) {
        ThrowCorrupt(file, "the file has no meta box");
    }
    const std::vector<Box> metaBoxes =
        ChildBoxes(file, meta->payload + 4, meta->payload + meta->length); // after version, flags
    const Box* iinf = FindBox(metaBoxes, FourCc("iinf"));
    const Box* iprp = FindBox(metaBoxes, FourCc("iprp"));
    if (iinf == nullptr || iprp == nullptr) {
        return {}; // libheif finds no image either
    }
    const std::vector<Box> iprpBoxes =
        ChildBoxes(file, iprp->payload, iprp->payload + iprp->length);
    const Box* ipco = FindBox(iprpBoxes, FourCc("ipco"));
    const std::vector<Box> properties =
        ipco != nullptr ? ChildBoxes(file, ipco->payload, ipco->payload + ipco->length)
                        : std::vector<Box>{};
    const std::map<uint32_t, std::vector<size_t>> associations =
        ReadPropertyAssociations(file, iprpBoxes);
    const Box* iloc = FindBox(metaBoxes, FourCc("iloc"));
    const std::map<uint32_t, std::vector<Extent>> locations =
        iloc != nullptr ? ReadItemLocations(file, *iloc, FindBox(metaBoxes, FourCc("idat")))
                        : std::map<uint32_t, std::vector<Extent>>{};
    const Box* iref = FindBox(metaBoxes, FourCc("iref"));
    std::map<uint32_t, std::vector<uint32_t>> derivations =
        iref != nullptr ? ReadDerivations(file, *iref)
                        : std::map<uint32_t, std::vector<uint32_t>>{};
    const std::vector<Extent> noData;
    const auto dataOf = [&](uint32_t id) {
        const auto location = locations.find(id);
        return ItemData(file, location != locations.end() ? location->second : noData);
    };

    std::vector<HeifItem> items;
    uint64_t nalUnits = 0;
    for (const auto& [id, type] : ReadItemTypes(file, *iinf)) {
        HeifItem item;
        item.id = id;
        item.type = type;
        if (const auto parts = derivations.find(id); parts != derivations.end()) {
            item.madeOf = std::move(parts->second);
        }
        const auto associated = associations.find(id);
        const bool hevc = associated != associations.end() &&
                          ReadItemProperties(file, associated->second, properties, item);
        if (hevc) {
            for (std::vector<uint8_t>& sps : DataParameterSets(file, dataOf(id), nalUnits)) {
                item.sequenceParameterSets.push_back(std::move(sps));
            }
        }
        if (type == FourCc("grid") || type == FourCc("iovl")) {
            item.canvas = CanvasSize(file, dataOf(id), type == FourCc("iovl"));
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace nimbra::imaging::heif
