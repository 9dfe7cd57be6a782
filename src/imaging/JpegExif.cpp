#include "JpegExif.h"

#include <iterator>
#include <libexif/exif-data.h>
#include <vector>

namespace nimbra::imaging::jpeg {

namespace {

constexpr double kCentimetresPerInch = 2.54;

struct ExifDataHandle {
    ExifData* data;
    explicit ExifDataHandle(ExifData* d) : data(d) {}
    ExifDataHandle(const ExifDataHandle&) = delete;
    ExifDataHandle& operator=(const ExifDataHandle&) = delete;
    ~ExifDataHandle() {
        if (data != nullptr) {
            exif_data_unref(data);
        }
    }
};

double Resolution(ExifData* data, ExifTag tag, ExifByteOrder order) {
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], tag);
    if (entry == nullptr || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 1 ||
        entry->size < 8) {
        return 0;
    }
    const ExifRational value = exif_get_rational(entry->data, order);
    return value.denominator == 0 ? 0 : static_cast<double>(value.numerator) / value.denominator;
}

// libexif's option bit 1 (set by exif_data_new): fix up the data after loading it.
constexpr auto kRepairAfterLoading = static_cast<ExifDataOption>(1 << 1);

} // namespace

ExifFacts ReadExifFacts(const uint8_t* bytes, size_t size) {
    ExifFacts facts;
    ExifDataHandle handle(exif_data_new());
    if (handle.data == nullptr) {
        return facts;
    }
    // Left on, libexif adds and repairs entries after loading: time spent on nothing we read,
    // and made-up defaults we would take for the file's own values.
    exif_data_unset_option(handle.data, kRepairAfterLoading);
    exif_data_load_data(handle.data, bytes, static_cast<unsigned int>(size));
    ExifData* data = handle.data;
    const ExifByteOrder order = exif_data_get_byte_order(data);

    ExifEntry* orientation = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (orientation != nullptr && orientation->format == EXIF_FORMAT_SHORT &&
        orientation->size >= 2) {
        const int value = exif_get_short(orientation->data, order);
        if (value >= 1 && value <= 8) {
            facts.orientation = value;
        }
    }

    int unit = 2; // inches unless stated otherwise
    ExifEntry* unitEntry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_RESOLUTION_UNIT);
    if (unitEntry != nullptr && unitEntry->format == EXIF_FORMAT_SHORT && unitEntry->size >= 2) {
        unit = exif_get_short(unitEntry->data, order);
    }
    if (unit == 2 || unit == 3) {
        const double scale = unit == 3 ? kCentimetresPerInch : 1.0;
        facts.xDpi = Resolution(data, EXIF_TAG_X_RESOLUTION, order) * scale;
        facts.yDpi = Resolution(data, EXIF_TAG_Y_RESOLUTION, order) * scale;
    }
    return facts;
}

ExifFacts ReadExifFactsFromTiffData(const uint8_t* data, size_t size) {
    // libexif finds EXIF data by the header an APP1 marker gives it.
    static constexpr uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<uint8_t> block(std::begin(kExifHeader), std::end(kExifHeader));
    block.insert(block.end(), data, data + size);
    return ReadExifFacts(block.data(), block.size());
}

} // namespace nimbra::imaging::jpeg
