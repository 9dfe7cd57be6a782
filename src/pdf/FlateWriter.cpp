/*
 * Bytes take one of two routes, and whether zlib_ is set decides which. They collect in gathered_
 * until a write would pass the limit; that write creates zlib_, replays the gathered bytes through
 * it, and later writes go straight to deflateChunk. On the gathering route nothing reaches out_
 * before finish, which compresses the whole buffer at once.
 */
#include "FlateWriter.h"

#include "PtlException.h"

#include <libdeflate.h>
#include <new>
#include <zlib.h>

namespace nimbra::pdf {

FlateWriter::FlateWriter(Spool& out) : out_(out) {}

FlateWriter::~FlateWriter() {
    if (zlib_) {
        deflateEnd(zlib_.get());
    }
}

void FlateWriter::write(const uint8_t* data, size_t size) {
    if (zlib_) {
        deflateChunk(data, size, Z_NO_FLUSH);
        return;
    }
    // Exactly 8388608 gathered bytes still stay in memory; one byte more switches to streaming,
    // for good.
    if (gathered_.size() + size > kGatherLimit) {
        startStreaming();
        deflateChunk(data, size, Z_NO_FLUSH);
        return;
    }
    gathered_.insert(gathered_.end(), data, data + size);
}

void FlateWriter::startStreaming() {
    zlib_ = std::make_unique<z_stream_s>();
    if (deflateInit(zlib_.get(), kLevel) != Z_OK) {
        // Without the reset, the destructor would call deflateEnd on a stream that never started.
        zlib_.reset();
        throw PtlException(PtlException::OutOfMemory, "cannot start compression");
    }
    zlibOut_.resize(1 << 16);
    std::vector<uint8_t> pending;
    // The gathered bytes must enter zlib before the caller's new data. The swap also frees their
    // memory when this method returns.
    pending.swap(gathered_);
    deflateChunk(pending.data(), pending.size(), Z_NO_FLUSH);
}

void FlateWriter::deflateChunk(const uint8_t* data, size_t size, int flush) {
    z_stream_s& z = *zlib_;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    // A full output buffer may mean that zlib holds more, so the loop goes round again; Z_FINISH
    // repeats until the stream's end is written.
    do {
        z.next_out = zlibOut_.data();
        z.avail_out = static_cast<uInt>(zlibOut_.size());
        status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) {
            throw PtlException(PtlException::OutOfMemory, "compression failed");
        }
        out_.write(zlibOut_.data(), zlibOut_.size() - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void FlateWriter::finish() {
    if (zlib_) {
        deflateChunk(nullptr, 0, Z_FINISH);
        return;
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kLevel);
    if (compressor == nullptr) {
        throw PtlException(PtlException::OutOfMemory, "cannot start compression");
    }
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, gathered_.size()));
    const size_t size = libdeflate_zlib_compress(compressor, gathered_.data(), gathered_.size(),
                                                 packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    if (size == 0) {
        throw PtlException(PtlException::OutOfMemory, "compression failed");
    }
    out_.write(packed.data(), size);
    std::vector<uint8_t>().swap(gathered_);
}

} // namespace nimbra::pdf
