/*
 * Lets libtiff read a TIFF through an ImageFile and collects its error messages per handle. The
 * constructor hands libtiff the address of the handle, both as client data and for the message
 * handlers, so the handle must stay at one place in memory and the ImageFile must outlive it. From
 * then on libtiff calls back to read, seek and ask the size, while the handle keeps the read
 * position. The first error stays in error_ until `fail` builds an exception from it.
 */
#include "TiffHandle.h"

#include "Limits.h"
#include "Probe.h"
#include "PtlException.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <tiffio.h>

namespace nimbra::imaging {

namespace {

// The largest single buffer libtiff may allocate for one file: the same bound as whole images.
constexpr tmsize_t kMaxLibraryAllocation = static_cast<tmsize_t>(kMaxWholeImageBytes);

// Frees the options on each way out of the constructor, a throw included.
struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

// The client procedures libtiff calls, with the handle as their client data. None of them lets
// an exception pass into libtiff's C code.
struct TiffHandle::Callbacks {
    static TiffHandle& self(thandle_t data) { return *static_cast<TiffHandle*>(data); }

    static tmsize_t read(thandle_t data, void* buffer, tmsize_t size) {
        TiffHandle& handle = self(data);
        if (size < 0) {
            return -1;
        }
        try {
            // The position moves by the bytes really read, which may be fewer than asked for.
            const size_t n =
                handle.file_.readAt(handle.position_, buffer, static_cast<size_t>(size));
            handle.position_ += n;
            return static_cast<tmsize_t>(n);
        } catch (const std::exception& e) {
            // Kept ahead of what libtiff reports next about the failed read, so the cause is not
            // hidden by its consequence.
            if (handle.error_.empty()) {
                handle.error_ = e.what();
            }
            return -1;
        }
    }

    static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }

    static toff_t seek(thandle_t data, toff_t offset, int whence) {
        TiffHandle& handle = self(data);
        uint64_t base = 0;
        if (whence == SEEK_CUR) {
            base = handle.position_;
        } else if (whence == SEEK_END) {
            base = handle.file_.size();
        }
        // libtiff passes negative relative offsets as wrapped unsigned values.
        const uint64_t target = base + offset;
        // From position 4 an offset of -10 wraps to nearly 2^64 and is refused here, with the
        // position unchanged; from 100 it gives 90.
        if (target > (uint64_t{1} << 62)) {
            return static_cast<toff_t>(-1);
        }
        handle.position_ = target;
        return target;
    }

    // The ImageFile belongs to the caller, so closing the TIFF leaves it open.
    static int close(thandle_t) { return 0; }
    static toff_t size(thandle_t data) { return self(data).file_.size(); }
    // 0 says that mapping is not available.
    static int map(thandle_t, void**, toff_t*) { return 0; }
    static void unmap(thandle_t, void*, toff_t) {}

    static int error(TIFF*, void* data, const char* module, const char* format, va_list args) {
        TiffHandle& handle = *static_cast<TiffHandle*>(data);
        if (handle.error_.empty()) {
            // A longer message is cut to 511 characters.
            char message[512];
            std::vsnprintf(message, sizeof message, format, args);
            handle.error_ = module != nullptr && *module != '\0'
                                ? std::string(module) + ": " + message
                                : std::string(message);
        }
        return 1; // handled: libtiff's process-wide handlers stay silent
    }

    static int warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

TiffHandle::TiffHandle(ImageFile& file) : file_(file) {
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        ThrowImageError(PtlException::OutOfMemory, file.path(), "out of memory");
    }
    // Set before the file is opened, so that an error in the header already reaches error_.
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &Callbacks::error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &Callbacks::warning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibraryAllocation);
    // "m": read through the procedures above, never map the file.
    tiff_ =
        TIFFClientOpenExt(file.path().c_str(), "rm", static_cast<thandle_t>(this), &Callbacks::read,
                          &Callbacks::write, &Callbacks::seek, &Callbacks::close, &Callbacks::size,
                          &Callbacks::map, &Callbacks::unmap, options.get());
    if (tiff_ == nullptr) {
        fail(PtlException::CorruptImage, "not a readable TIFF file");
    }
}

TiffHandle::~TiffHandle() {
    if (tiff_ != nullptr) {
        TIFFClose(tiff_);
    }
}

// error_ is never cleared, so the part in brackets may stem from an earlier call than the one that
// failed.
void TiffHandle::fail(int code, const std::string& reason) const {
    ThrowImageError(code, file_.path(), error_.empty() ? reason : reason + " (" + error_ + ")");
}

} // namespace nimbra::imaging
