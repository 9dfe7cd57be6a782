/*
 * Encodes 1-bit rows as CCITT Group 4 data by letting libtiff write a TIFF into a temporary file,
 * then copies just the compressed strip out of it. The constructor sets up the encoder, rows
 * follow from the top, and finish() comes last, once every row is in. Failures of libtiff are
 * collected by a callback and surface as a PtlException from the call that noticed them.
 */
#include "CcittG4Writer.h"

#include "PtlException.h"

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <tiffio.h>

namespace nimbra::pdf {

// Connects libtiff to the temporary file. The client data is the writer itself, so the writer must
// stay at the same address while the TIFF is open.
struct CcittG4Writer::Callbacks {
    static std::FILE* file(thandle_t data) {
        return static_cast<CcittG4Writer*>(data)->file_.get();
    }
    static tmsize_t read(thandle_t data, void* buffer, tmsize_t size) {
        return static_cast<tmsize_t>(std::fread(buffer, 1, static_cast<size_t>(size), file(data)));
    }
    static tmsize_t write(thandle_t data, void* buffer, tmsize_t size) {
        return static_cast<tmsize_t>(std::fwrite(buffer, 1, static_cast<size_t>(size), file(data)));
    }
    static toff_t seek(thandle_t data, toff_t offset, int whence) {
        if (fseeko(file(data), static_cast<off_t>(offset), whence) != 0) {
            return static_cast<toff_t>(-1);
        }
        return static_cast<toff_t>(ftello(file(data)));
    }
    // Closes nothing, because file_ owns the stream.
    static int close(thandle_t) { return 0; }
    // Measures by seeking to the end, then restores the position so that the caller's next read or
    // write lands where it expects.
    static toff_t size(thandle_t data) {
        std::FILE* f = file(data);
        const off_t here = ftello(f);
        fseeko(f, 0, SEEK_END);
        const off_t end = ftello(f);
        fseeko(f, here, SEEK_SET);
        return static_cast<toff_t>(end);
    }
    // Returning 0 says that the file cannot be mapped, which makes libtiff use the read callback.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}
    static int error(TIFF*, void* data, const char* module, const char* format, va_list args) {
        auto& self = *static_cast<CcittG4Writer*>(data);
        // Keeps the first message, as later ones are often consequences of it. The return value 1
        // marks the error as handled, so libtiff does not pass it on to its global handler.
        if (self.error_.empty()) {
            char message[512];
            std::vsnprintf(message, sizeof message, format, args);
            self.error_ = std::string(module != nullptr ? module : "") + ": " + message;
        }
        return 1;
    }
    static int warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

namespace {

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

// The row buffer rounds up to whole bytes: a width of 10 needs (10 + 7) / 8 = 2. The temporary
// file must exist before the TIFF is opened, since opening already goes through the callbacks.
CcittG4Writer::CcittG4Writer(uint32_t width, uint32_t height)
    : width_(width), inverted_((size_t{width} + 7) / 8) {
    file_.reset(std::tmpfile());
    if (!file_) {
        fail("no temporary file");
    }
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        fail("out of memory");
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &Callbacks::error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &Callbacks::warning, this);
    tiff_.reset(TIFFClientOpenExt("G4", "wm", static_cast<thandle_t>(this), &Callbacks::read,
                                  &Callbacks::write, &Callbacks::seek, &Callbacks::close,
                                  &Callbacks::size, &Callbacks::map, &Callbacks::unmap,
                                  options.get()));
    if (!tiff_) {
        fail("cannot start the encoder");
    }
    TIFFSetField(tiff_.get(), TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff_.get(), TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff_.get(), TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff_.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff_.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff_.get(), TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // One strip holds the whole image, so the fax data is a single unbroken run and finish() needs
    // to look only at strip 0.
    TIFFSetField(tiff_.get(), TIFFTAG_ROWSPERSTRIP, height);
    if (TIFFSetField(tiff_.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) != 1) {
        fail("libtiff has no Group 4 encoder");
    }
    // This tag belongs to the fax codec, so it can be set only after the compression has been
    // chosen.
    TIFFSetField(tiff_.get(), TIFFTAG_GROUP4OPTIONS, 0);
}

// Closing can still write through the callbacks, so file_ must be open when this runs.
void CcittG4Writer::CloseTiff::operator()(TIFF* tiff) const {
    TIFFClose(tiff);
}

// Adds the message kept by the error callback, when there is one, to the caller's reason.
void CcittG4Writer::fail(const std::string& reason) const {
    throw PtlException(PtlException::CannotWriteOutput,
                       "Group 4 encoding: " + reason + (error_.empty() ? "" : " (" + error_ + ")"));
}

void CcittG4Writer::addRow(const uint8_t* row) {
    // The fax coder takes 0 for white: PixelReader's 1-bit grey has 0 for black.
    for (size_t i = 0; i < inverted_.size(); ++i) {
        inverted_[i] = static_cast<uint8_t>(~row[i]);
    }
    // Group 4 codes each row by its differences from the row above, so rows must come in order;
    // row_ supplies the number.
    if (TIFFWriteScanline(tiff_.get(), inverted_.data(), row_, 0) != 1) {
        fail("a row could not be written");
    }
    ++row_;
}

void CcittG4Writer::finish(Spool& out) {
    // Flushing the data (not the directory, which writing would free) ends the fax data and
    // records where the strip is.
    if (TIFFFlushData(tiff_.get()) != 1) {
        fail("the data could not be written");
    }
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(tiff_.get(), TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tiff_.get(), TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || offsets == nullptr ||
        counts == nullptr) {
        fail("the strip was not written");
    }
    uint64_t offset = offsets[0];
    uint64_t left = counts[0];
    // The stream was last used for writing, and C requires a repositioning before it is read. It
    // also skips whatever precedes the strip in the TIFF.
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
        fail("the temporary file cannot be read");
    }
    std::vector<uint8_t> chunk(1 << 16);
    while (left > 0) {
        // A strip of 150000 bytes is copied as 65536, 65536 and 18928. A short read means that the
        // strip is incomplete, so it fails rather than passing on truncated data.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), left));
        if (std::fread(chunk.data(), 1, want, file_.get()) != want) {
            fail("the temporary file cannot be read");
        }
        out.write(chunk.data(), want);
        left -= want;
    }
}

} // namespace nimbra::pdf
