#pragma once

#include "Spool.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace nimbra::pdf {

// Encodes 1-bit rows as one CCITT Group 4 stream (/CCITTFaxDecode with /K -1) into a spool, with
// libtiff's fax encoder. libtiff writes a one-strip TIFF to an anonymous temporary file, so
// memory stays at one row whatever the image's size; the strip is the stream.
class CcittG4Writer {
public:
    // Throws PtlException (CannotWriteOutput) when the temporary file or libtiff fails.
    CcittG4Writer(uint32_t width, uint32_t height);
    CcittG4Writer(const CcittG4Writer&) = delete;
    CcittG4Writer& operator=(const CcittG4Writer&) = delete;

    // `row`: (width + 7) / 8 bytes, most significant bit first, 0 is black (as PixelReader gives
    // 1-bit grey). The stream codes white as 0, as /BlackIs1 false expects.
    void addRow(const uint8_t* row);
    // Ends the stream after the last row and appends it to `out`.
    void finish(Spool& out);

private:
    struct Callbacks;
    [[noreturn]] void fail(const std::string& reason) const;

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    struct CloseTiff {
        void operator()(TIFF* tiff) const;
    };

    uint32_t width_;
    uint32_t row_ = 0;
    std::string error_;
    std::unique_ptr<std::FILE, CloseFile> file_; // outlives the TIFF handle that writes it
    std::unique_ptr<TIFF, CloseTiff> tiff_;
    std::vector<uint8_t> inverted_;
};

} // namespace nimbra::pdf
