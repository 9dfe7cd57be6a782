/*
 * Recognises JPEG 2000 images, describes them and embeds them in a PDF undecoded, working from the
 * header alone. Probing maps the header to an ImageInfo. Passing through reads the header again
 * and refuses, with an empty result, images whose components or colour are not plain enough; a JP2
 * file is then referenced as it stands, while a bare codestream is copied into a small JP2 built
 * in memory. That wrapping relies on the component check made before it.
 */
#include "Formats.h"
#include "Jpeg2000Boxes.h"
#include "Probe.h"
#include "PtlException.h"

namespace nimbra::imaging::formats {

namespace {

using jpeg2000::Jpeg2000Header;

constexpr int kSrgb = 16;
constexpr int kGrey = 17;
constexpr int kSycc = 18;
constexpr int kCmyk = 12;

// The order matters: a palette makes the components indices, and a stated CMYK or sYCC space
// overrides the count. Otherwise the count decides, so two components mean grey with alpha and
// four mean RGB with alpha even without a cdef box.
ColorSpace ProbedColorSpace(const Jpeg2000Header& header) {
    const size_t count = header.size.components.size();
    if (header.hasPalette) {
        return ColorSpace::Indexed;
    }
    if (header.enumeratedColorSpace == kCmyk) {
        return ColorSpace::Cmyk;
    }
    if (header.enumeratedColorSpace == kSycc) {
        return ColorSpace::YCbCr;
    }
    if (count <= 2) {
        return count == 2 || header.hasAlphaChannel ? ColorSpace::GrayAlpha : ColorSpace::Gray;
    }
    return count >= 4 || header.hasAlphaChannel ? ColorSpace::RgbAlpha : ColorSpace::Rgb;
}

// Samples of the same depth (at most 16 bits, unsigned) on the full grid, in one or three
// components: what every PDF reader's JPX decoder shows the same way.
bool PlainComponents(const Jpeg2000Header& header) {
    const auto& components = header.size.components;
    if (components.size() != 1 && components.size() != 3) {
        return false;
    }
    for (const auto& c : components) {
        // Comparing with the first component is enough to make all depths equal: 8, 8, 8 passes
        // and 5, 6, 5 does not.
        if (c.dx != 1 || c.dy != 1 || c.isSigned || c.precision > 16 ||
            c.precision != components[0].precision) {
            return false;
        }
    }
    return true;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// The length counts the eight header bytes as well, so the 14 bytes of ihdr give a box of 22. The
// type must have at least four characters; its closing zero is not written.
void PutBox(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, static_cast<uint32_t>(8 + data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
}

// A bare codestream in the smallest JP2 file around it (PDF asks for the JP2 form, and its
// colour box tells readers how to take the components).
std::vector<uint8_t> WrapInJp2(ImageFile& file, const Jpeg2000Header& header) {
    const auto& size = header.size;
    const bool grey = size.components.size() == 1;
    std::vector<uint8_t> ihdr;
    Put32(ihdr, size.height);
    Put32(ihdr, size.width);
    // High byte of the two-byte component count, zero because the count is 1 or 3.
    ihdr.push_back(0);
    ihdr.push_back(static_cast<uint8_t>(size.components.size()));
    // One depth byte speaks for all components, stored minus one: 8 bits become 7. The top bit,
    // which would mark signed samples, stays clear.
    ihdr.push_back(static_cast<uint8_t>(size.components[0].precision - 1));
    ihdr.insert(ihdr.end(), {7, 0, 0}); // compression type 7, colour space known, no IPR
    std::vector<uint8_t> colr = {1, 0, 0};
    // The codestream names no colour space here, so the component count picks it: one is grey,
    // three are sRGB.
    Put32(colr, grey ? kGrey : kSrgb);
    std::vector<uint8_t> jp2h;
    PutBox(jp2h, "ihdr", ihdr);
    PutBox(jp2h, "colr", colr);
    std::vector<uint8_t> ftyp = {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '};

    std::vector<uint8_t> out = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0d, 0x0a, 0x87, 0x0a};
    PutBox(out, "ftyp", ftyp);
    PutBox(out, "jp2h", jp2h);
    const uint64_t length = header.codestreamLength;
    // The box length field has 32 bits and includes its own eight bytes, so the check must precede
    // the cast, which would otherwise drop the high bits. It also comes before the buffer grows.
    if (length > 0xffffffffu - 8) {
        ThrowImageError(PtlException::ImageTooLarge, file.path(), "codestream too large");
    }
    Put32(out, static_cast<uint32_t>(8 + length));
    out.insert(out.end(), {'j', 'p', '2', 'c'});
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(length));
    file.readExactly(0, out.data() + at, static_cast<size_t>(length));
    return out;
}

} // namespace

bool IsJpeg2000(std::span<const uint8_t> head) {
    return jpeg2000::IsJp2Signature(head.data(), head.size()) ||
           jpeg2000::IsCodestreamSignature(head.data(), head.size());
}

ImageInfo ProbeJpeg2000(ImageFile& file, uint32_t) {
    const Jpeg2000Header header = jpeg2000::ReadJpeg2000Header(file);
    ImageInfo info;
    info.type = GraphicType::Jpeg2000;
    info.columns = header.size.width;
    info.rows = header.size.height;
    info.xDpi = SaneDpi(header.xDpi);
    info.yDpi = SaneDpi(header.yDpi);
    int bitsPerPixel = 0;
    for (const auto& component : header.size.components) {
        bitsPerPixel += component.precision;
    }
    // Only the first component's depth is reported here, while bitsPerPixel is the sum: 5, 6, 5
    // gives 5 and 16. A header that was read without an exception has at least one component, so
    // front is valid.
    info.bitsPerComponent = header.size.components.front().precision;
    info.bitsPerPixel = bitsPerPixel;
    info.compression = Compression::Jpeg2000;
    info.colorSpace = ProbedColorSpace(header);
    info.hasAlpha =
        info.colorSpace == ColorSpace::GrayAlpha || info.colorSpace == ColorSpace::RgbAlpha;
    info.hasIccProfile = header.hasIccProfile;
    return info;
}

std::optional<EncodedImage> PassThroughJpeg2000(ImageFile& file, const ImageInfo&, uint32_t) {
    const Jpeg2000Header header = jpeg2000::ReadJpeg2000Header(file);
    // The palette and alpha flags are set from JP2 boxes, so for a bare codestream only the
    // component test can refuse.
    if (!PlainComponents(header) || header.hasPalette || header.hasAlphaChannel) {
        return std::nullopt;
    }
    const bool grey = header.size.components.size() == 1;
    EncodedImage image;
    image.filter = PdfFilter::Jpx;
    image.width = header.size.width;
    image.height = header.size.height;
    image.model = grey ? ColorModel::Gray : ColorModel::Rgb;
    image.bitsPerComponent = header.size.components[0].precision;
    if (header.jp2) {
        // Only colour a reader takes from the file itself: sRGB, grey or an ICC profile.
        const int space = header.enumeratedColorSpace;
        // An ICC profile is accepted whatever the code says. Without one the code must match the
        // component count, so three components marked sYCC are refused.
        const bool known = header.hasIccProfile || (grey ? space == kGrey : space == kSrgb);
        if (!known) {
            return std::nullopt;
        }
        image.path = file.path();
        // The range spans the whole file, boxes included, so no image data is copied into memory
        // here.
        image.fileRanges = {{0, file.size()}};
    } else {
        image.bytes = WrapInJp2(file, header);
    }
    return image;
}

} // namespace nimbra::imaging::formats
