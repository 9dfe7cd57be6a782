#pragma once

// Reading a JPEG 2000 file's header without decoding: the boxes of a JP2 file and the SIZ marker
// of its codestream, or of a bare codestream.

#include "ImageFile.h"

#include <cstdint>
#include <vector>

namespace nimbra::imaging::jpeg2000 {

struct CodestreamSize {
    uint32_t width = 0;
    uint32_t height = 0;
    struct Component {
        int precision = 0;
        bool isSigned = false;
        int dx = 1;
        int dy = 1;
    };
    std::vector<Component> components;
    uint64_t tileCount = 1; // tiles of the reference grid that hold part of the image
};

struct Jpeg2000Header {
    bool jp2 = false; // a JP2 file; false for a bare codestream
    CodestreamSize size;
    uint64_t codestreamOffset = 0;
    uint64_t codestreamLength = 0;
    int enumeratedColorSpace = 0; // colr method 1: 16 sRGB, 17 grey, 18 sYCC, 12 CMYK
    bool hasIccProfile = false;
    bool hasPalette = false;
    bool hasAlphaChannel = false;
    double xDpi = 0; // 0 when the file states none
    double yDpi = 0;
};

// Reads the header; throws CorruptImage when the structure is damaged.
Jpeg2000Header ReadJpeg2000Header(ImageFile& file);

// A JP2 signature box's first bytes, and a codestream's SOC and SIZ markers.
bool IsJp2Signature(const uint8_t* head, size_t size);
bool IsCodestreamSignature(const uint8_t* head, size_t size);

} // namespace nimbra::imaging::jpeg2000
