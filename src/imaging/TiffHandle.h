#pragma once

#include "ImageFile.h"

#include <string>

typedef struct tiff TIFF;

namespace nimbra::imaging {

// A libtiff handle on an open ImageFile, positioned at the first directory.
//
// libtiff reports problems through handlers; this handle installs its own for itself alone (no
// process-wide state, so threads can open files at once), keeps warnings quiet and remembers
// the first error message, which `fail` adds to the reason it throws with. libtiff reads through
// the ImageFile and never maps the file, so a file cut short while being read gives a read error,
// not a crash. Opening throws CorruptImage when libtiff cannot read the header or the first
// directory.
class TiffHandle {
public:
    explicit TiffHandle(ImageFile& file);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return tiff_; }
    const std::string& path() const { return file_.path(); }

    // Throws PtlException(code) with "<path>: <reason> (<libtiff's message>)"; the part in
    // brackets only when libtiff reported an error.
    [[noreturn]] void fail(int code, const std::string& reason) const;

    // The first error libtiff reported on this handle, empty when none.
    const std::string& libraryError() const { return error_; }

private:
    struct Callbacks;

    ImageFile& file_;
    uint64_t position_ = 0;
    std::string error_;
    TIFF* tiff_ = nullptr;
};

} // namespace nimbra::imaging
