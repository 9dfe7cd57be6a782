#pragma once

#include <cstddef>
#include <cstdint>

namespace nimbra::imaging::jpeg {

// What an image needs from its EXIF data.
struct ExifFacts {
    int orientation = 1; // 1 to 8
    double xDpi = 0;     // 0 when none is stated
    double yDpi = 0;
};

// Reads the EXIF block of an APP1 marker (starting with "Exif\0\0") with libexif. Damaged or
// missing entries leave the defaults.
ExifFacts ReadExifFacts(const uint8_t* data, size_t size);

// The same for EXIF data that starts directly with its TIFF header, as a PNG eXIf chunk holds it.
ExifFacts ReadExifFactsFromTiffData(const uint8_t* data, size_t size);

} // namespace nimbra::imaging::jpeg
