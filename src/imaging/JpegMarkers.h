#pragma once

// Reading a JPEG file's markers up to the first scan without decoding anything: the frame
// header and the application markers that describe the image.

#include "ImageFile.h"

#include <cstdint>
#include <vector>

namespace nimbra::imaging::jpeg {

struct JpegHeader {
    int frameMarker = 0; // SOF0 to SOF15 (0xC0 to 0xCF)
    int precision = 8;
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    uint8_t componentIds[4] = {};

    bool jfif = false;
    int jfifUnits = 0; // 0 aspect ratio only, 1 per inch, 2 per centimetre
    uint16_t jfifXDensity = 0;
    uint16_t jfifYDensity = 0;

    bool adobe = false;
    int adobeTransform = -1; // 0 none (RGB or CMYK), 1 YCbCr, 2 YCCK

    int orientation = 1;
    double exifXDpi = 0; // 0 when the EXIF data states none
    double exifYDpi = 0;

    bool hasIccProfile = false;
    std::vector<uint8_t> iccProfile; // assembled from its APP2 chunks when asked for and whole

    bool progressive() const;
    bool arithmetic() const;
    bool lossless() const;
    bool hierarchical() const;
};

// Reads the markers up to the first scan. With `assembleIcc` the ICC profile is gathered too.
// Throws CorruptImage when the structure is damaged or no frame header comes before the scan.
JpegHeader ReadJpegHeader(ImageFile& file, bool assembleIcc);

} // namespace nimbra::imaging::jpeg
