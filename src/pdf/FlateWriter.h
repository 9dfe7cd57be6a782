#pragma once

#include "Spool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace nimbra::pdf {

// Compresses bytes into a zlib (/FlateDecode) stream in a spool. Data up to a bound is gathered
// and compressed in one call of libdeflate, which is several times faster than zlib at the same
// size; beyond the bound it streams through zlib, so memory stays bounded for huge images.
class FlateWriter {
public:
    explicit FlateWriter(Spool& out);
    ~FlateWriter();
    FlateWriter(const FlateWriter&) = delete;
    FlateWriter& operator=(const FlateWriter&) = delete;

    void write(const uint8_t* data, size_t size);
    // Ends the stream; must be called once after the last write.
    void finish();

    // Bytes gathered for one libdeflate call before switching to zlib streaming.
    static constexpr size_t kGatherLimit = size_t{8} << 20;
    // Level 5: within a thousandth of level 6's size on photographs and scans, a quarter
    // faster; compression is most of the work for images that are decoded.
    static constexpr int kLevel = 5;

private:
    void startStreaming();
    void deflateChunk(const uint8_t* data, size_t size, int flush);

    Spool& out_;
    std::vector<uint8_t> gathered_;
    std::unique_ptr<z_stream_s> zlib_;
    std::vector<uint8_t> zlibOut_;
};

} // namespace nimbra::pdf
