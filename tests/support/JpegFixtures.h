#pragma once

#include "SourceImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nimbra::test {

enum class JpegColor { Gray, Rgb, Cmyk, Ycck };

// A JPEG for libjpeg to write.
struct JpegSpec {
    uint32_t width = 16;
    uint32_t height = 8;
    JpegColor color = JpegColor::Rgb;
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
    bool jfif = true;    // a JFIF marker (libjpeg writes none for CMYK)
    int densityUnit = 0; // JFIF: 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint16_t xDensity = 1;
    uint16_t yDensity = 1;
    int exifOrientation = 0; // an EXIF APP1 marker with this orientation when 1 to 8
    double exifDpi = 0;      // and with this resolution (per inch) when above 0
    bool adobeMarker = true; // CMYK/YCCK: libjpeg's Adobe marker (stored samples inverted)
    std::vector<uint8_t> iccProfile = {}; // APP2 ICC_PROFILE markers when not empty
    bool photo = false; // PhotoSample's pattern instead of gradients that wrap around
};

// Writes a JPEG with libjpeg's encoder and returns the samples given to it (the file holds
// them lossily). CMYK samples are given as the file stores them. Throws on failure.
SourceImage WriteJpeg(const std::string& path, const JpegSpec& spec);

// libjpeg's own decoding of the file: grey, RGB or CMYK (as stored, not inverted), 8 bits.
SourceImage DecodeJpegReference(const std::string& path);

// The APP1 payload of an EXIF block holding orientation and resolution (0 leaves either out).
std::vector<uint8_t> MakeExifBlock(int orientation, double dpi);

} // namespace nimbra::test
