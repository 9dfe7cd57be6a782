#include "HeifDecodingChecks.h"

#include "HevcParameterSets.h"
#include "Limits.h"
#include "Probe.h"
#include "PtlException.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace nimbra::imaging::heif {

namespace {

// HEVC codes whole coding blocks, up to 64 × 64 samples (AV1 up to 128 × 128, in frames of any
// size); a coded picture may exceed the size its item declares by that padding, which the
// decoder crops.
constexpr uint64_t kLargestCodingBlock = 64;

uint64_t PaddedToCodingBlocks(uint64_t samples) {
    return (samples + kLargestCodingBlock - 1) / kLargestCodingBlock * kLargestCodingBlock;
}

std::string SizeText(uint64_t width, uint64_t height) {
    return std::to_string(width) + " × " + std::to_string(height);
}

// Whether a picture fits a size as it stands or turned a quarter: libheif's own encoder
// declares a turned grid at its turned size.
bool Fits(uint64_t width, uint64_t height, uint64_t boundWidth, uint64_t boundHeight) {
    return (width <= boundWidth && height <= boundHeight) ||
           (width <= boundHeight && height <= boundWidth);
}

// What the decoding allocates beyond the checks of the image's declared size: the HEVC decoder
// allocates its pictures for the size each sequence parameter set states, and libheif a grid's
// or overlay's canvas for the size its descriptor states; a few hundred bytes can state
// gigapixels while the file declares a thumbnail. So an SPS may state no more than its item's
// declared size, padded to whole coding blocks, and a canvas no more than its item's declared
// size; and each such picture must pass the checks the image passed.
class AllocationCheck {
public:
    AllocationCheck(const ImageFile& file, PixelCost cost) : file_(file), cost_(cost) {}

    void check(const HeifItem& item) const {
        for (const std::vector<uint8_t>& sps : item.sequenceParameterSets) {
            const std::optional<hevc::CodedPictureSize> coded = hevc::SpsPictureSize(sps);
            if (!coded) {
                refuse("damaged HEVC data: a sequence parameter set cannot be read");
            }
            if (item.declaredSize &&
                !Fits(coded->width, coded->height, PaddedToCodingBlocks(item.declaredSize->width),
                      PaddedToCodingBlocks(item.declaredSize->height))) {
                refuse("damaged HEVC data: it codes a picture of " +
                       SizeText(coded->width, coded->height) + " for an image of " +
                       SizeText(item.declaredSize->width, item.declaredSize->height));
            }
            checkPicture(coded->width, coded->height, "coded picture");
        }
        if (item.canvas) {
            if (item.declaredSize && !Fits(item.canvas->width, item.canvas->height,
                                           item.declaredSize->width, item.declaredSize->height)) {
                refuse("damaged HEIF: a grid of " +
                       SizeText(item.canvas->width, item.canvas->height) + " makes an image of " +
                       SizeText(item.declaredSize->width, item.declaredSize->height));
            }
            checkPicture(item.canvas->width, item.canvas->height, "image grid");
        }
    }

private:
    [[noreturn]] void refuse(const std::string& reason) const {
        ThrowImageError(PtlException::CorruptImage, file_.path(), reason);
    }

    void checkPicture(uint64_t width, uint64_t height, const std::string& what) const {
        CheckImageSize(file_.path(), width, height); // so that the product below cannot wrap
        CheckDecodedPixels(file_, width * height, cost_, what);
    }

    const ImageFile& file_;
    PixelCost cost_;
};

// The item types libheif decodes as images. A derived image made of an item of another type, or
// of an item the file does not describe, stops libheif on an assertion: the program would end.
constexpr std::array<uint32_t, 5> kImageItemTypes = {FourCc("hvc1"), FourCc("av01"), FourCc("grid"),
                                                     FourCc("iden"), FourCc("iovl")};

void CheckDerivedImages(const ImageFile& file, const std::vector<HeifItem>& items) {
    std::map<uint32_t, uint32_t> types;
    for (const HeifItem& item : items) {
        types.emplace(item.id, item.type);
    }
    for (const HeifItem& item : items) {
        for (const uint32_t part : item.madeOf) {
            const auto type = types.find(part);
            if (type == types.end() || std::find(kImageItemTypes.begin(), kImageItemTypes.end(),
                                                 type->second) == kImageItemTypes.end()) {
                ThrowImageError(PtlException::CorruptImage, file.path(),
                                "damaged HEIF: image " + std::to_string(item.id) +
                                    " is made of item " + std::to_string(part) +
                                    ", which is no image");
            }
        }
    }
}

} // namespace

void CheckDecodedPixels(const ImageFile& file, uint64_t pixels, PixelCost cost,
                        const std::string& what) {
    CheckWholeImageBytes(file.path(), pixels * cost.decodingBytes);
    CheckBuffersAgainstData(file.path(), pixels * cost.outputBytes, file.size(), what);
}

void CheckBeforeDecoding(const ImageFile& file, const std::vector<HeifItem>& items,
                         PixelCost cost) {
    CheckDerivedImages(file, items);
    const AllocationCheck check(file, cost);
    for (const HeifItem& item : items) {
        check.check(item);
    }
}

uint64_t Av1FramePixels(const ImageFile& file, const std::vector<HeifItem>& items, PixelCost cost) {
    uint64_t pixels = std::min(kMaxWholeImageBytes / cost.decodingBytes,
                               BufferBytesDataCanFill(file.size()) / cost.outputBytes);
    uint64_t declared = 0;
    for (const HeifItem& item : items) {
        if (item.type != FourCc("av01")) {
            continue;
        }
        if (!item.declaredSize) {
            return pixels;
        }
        declared = std::max(declared, PaddedToCodingBlocks(item.declaredSize->width) *
                                          PaddedToCodingBlocks(item.declaredSize->height));
    }
    return declared != 0 ? std::min(pixels, declared) : pixels;
}

} // namespace nimbra::imaging::heif
