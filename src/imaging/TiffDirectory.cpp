/*
 * Reads the tags of libtiff's current directory into a plain struct and works out which
 * directories of a file count as pages. A page number is not a directory number: SelectTiffPage
 * translates one into the other through TiffPageDirectories, then moves the handle there, and
 * ReadTiffDirectory describes wherever the handle stands. The handle's current directory is
 * therefore shared state, and a page has to be selected before its tags are read.
 */
#include "TiffDirectory.h"

#include "Probe.h"
#include "PtlException.h"

#include <tiffio.h>

namespace nimbra::imaging {

namespace {

constexpr double kCentimetresPerInch = 2.54;

// libtiff writes through the pointer as the tag's own type, so T has to match it exactly: uint16_t
// for short tags, uint32_t for SubfileType.
template <typename T> T FieldOr(TIFF* tiff, uint32_t tag, T fallback) {
    T value{};
    return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

// The fallback counts only where libtiff knows no default for the tag either.
template <typename T> T DefaultedField(TIFF* tiff, uint32_t tag, T fallback) {
    T value{};
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? value : fallback;
}

// Resolution in dots per inch from the resolution tags; unitless or missing values give 72. A
// missing vertical resolution takes the horizontal one and the other way round.
void ReadResolution(TIFF* tiff, TiffDirectory& directory) {
    float x = 0;
    float y = 0;
    const bool hasX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1;
    const bool hasY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1;
    const uint16_t unit = DefaultedField<uint16_t>(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Returning here leaves both values at the struct's 72.
    if ((!hasX && !hasY) || (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER)) {
        return;
    }
    // Dots per centimetre times 2.54 are dots per inch: 118.11 becomes about 300.
    const double scale = unit == RESUNIT_CENTIMETER ? kCentimetresPerInch : 1.0;
    const double xDpi = (hasX ? x : y) * scale;
    const double yDpi = (hasY ? y : x) * scale;
    directory.xDpi = SaneDpi(xDpi);
    directory.yDpi = SaneDpi(yDpi);
}

void ReadExtraSamples(TIFF* tiff, TiffDirectory& directory) {
    uint16_t count = 0;
    uint16_t* types = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) != 1 || types == nullptr) {
        return;
    }
    directory.extraSamples = count;
    // Alpha counts only as the first extra sample, because the pixel reader takes it from the
    // sample right after the colours.
    if (count > 0 && (types[0] == EXTRASAMPLE_ASSOCALPHA || types[0] == EXTRASAMPLE_UNASSALPHA)) {
        directory.hasAlpha = true;
        directory.associatedAlpha = types[0] == EXTRASAMPLE_ASSOCALPHA;
    }
}

} // namespace

TiffDirectory ReadTiffDirectory(const TiffHandle& handle) {
    TIFF* tiff = handle.get();
    TiffDirectory d;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d.height) != 1) {
        handle.fail(PtlException::CorruptImage, "the image size is missing");
    }
    CheckImageSize(handle.path(), d.width, d.height);
    d.bitsPerSample = DefaultedField<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    d.samplesPerPixel = DefaultedField<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    d.sampleFormat = DefaultedField<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    d.compression = DefaultedField<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Read without a default, so that photometricGiven can tell a stated value from the guess made
    // below.
    d.photometricGiven = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric) == 1;
    if (!d.photometricGiven) {
        d.photometric = d.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    d.planarConfig = DefaultedField<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    d.fillOrder = DefaultedField<uint16_t>(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    d.inkSet = DefaultedField<uint16_t>(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    const uint16_t orientation = DefaultedField<uint16_t>(tiff, TIFFTAG_ORIENTATION, 1);
    d.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    // The options field belongs to libtiff's Group 3 codec, so it is asked for only with that
    // compression.
    if (d.compression == COMPRESSION_CCITTFAX3) {
        d.group3Options = FieldOr<uint32_t>(tiff, TIFFTAG_GROUP3OPTIONS, 0);
    }
    d.tiled = TIFFIsTiled(tiff) != 0;
    ReadExtraSamples(tiff, d);
    ReadResolution(tiff, d);

    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) == 1 && icc != nullptr &&
        iccSize > 0) {
        const auto* bytes = static_cast<const uint8_t*>(icc);
        // libtiff's pointer is good only while this directory is current, hence the copy.
        d.iccProfile.assign(bytes, bytes + iccSize);
    }
    return d;
}

std::vector<uint32_t> TiffPageDirectories(const TiffHandle& handle) {
    TIFF* tiff = handle.get();
    std::vector<uint32_t> pages{0};
    // The links, counted without reading the directories (libtiff stops at a loop).
    const tdir_t count = TIFFNumberOfDirectories(tiff);
    if (TIFFSetDirectory(tiff, 0) != 1) {
        return pages;
    }
    // Each TIFFReadDirectory moves on by one from directory 0, so `directory` is the number of the
    // one just read. With a thumbnail as directory 1 of three, the result is 0 and 2, and page 1
    // means directory 2.
    for (tdir_t directory = 1; directory < count; ++directory) {
        if (TIFFReadDirectory(tiff) != 1) {
            // A damaged directory and those after it are pages that say so when they are read,
            // rather than pages left out without a word.
            for (; directory < count; ++directory) {
                pages.push_back(directory);
            }
            break;
        }
        const uint32_t subfileType = FieldOr<uint32_t>(tiff, TIFFTAG_SUBFILETYPE, 0);
        if ((subfileType & FILETYPE_REDUCEDIMAGE) == 0) {
            pages.push_back(directory);
        }
    }
    return pages;
}

void SelectTiffPage(const TiffHandle& handle, uint32_t page) {
    // Relies on the handle still being on directory 0; a caller that has moved it must go back
    // first, as ProbeTiff does.
    if (page == 0) {
        return; // the handle opens on the first directory
    }
    const std::vector<uint32_t> pages = TiffPageDirectories(handle);
    if (page >= pages.size()) {
        handle.fail(PtlException::CorruptImage, "the file has no page " + std::to_string(page + 1));
    }
    // Listing the pages has moved the handle, so the directory is set explicitly. A damaged one
    // that was listed as a page fails here.
    if (TIFFSetDirectory(handle.get(), static_cast<tdir_t>(pages[page])) != 1) {
        handle.fail(PtlException::CorruptImage,
                    "the directory of page " + std::to_string(page + 1) + " cannot be read");
    }
}

} // namespace nimbra::imaging
