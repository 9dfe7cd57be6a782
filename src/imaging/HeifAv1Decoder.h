#pragma once

// The AV1 decoder libheif uses for AVIF here: dav1d, as in libheif's own plugin, but holding
// every frame to a size. An AV1 frame header may state any size up to 65536 × 65536 whatever the
// file declares, and dav1d allocates for the stated size (a few hundred bytes took 1.27 GB);
// libheif's plugin lets dav1d go up to a gigapixel. Frames past the limit are refused by dav1d
// before it allocates for them, and the decoding fails as for damaged data.

#include <cstdint>

namespace nimbra::imaging::heif {

// Registers the decoder with libheif, ahead of libheif's own AV1 plugins. Once per process,
// after heif_init; later calls do nothing.
void RegisterAv1Decoder();

// While an object lives, AV1 decoders that libheif creates on this thread refuse frames of more
// than `pixels` pixels (width times height). Without one they refuse nothing larger than libheif
// itself accepts.
class Av1FrameLimit {
public:
    explicit Av1FrameLimit(uint64_t pixels);
    ~Av1FrameLimit();
    Av1FrameLimit(const Av1FrameLimit&) = delete;
    Av1FrameLimit& operator=(const Av1FrameLimit&) = delete;

private:
    uint64_t previous_;
};

} // namespace nimbra::imaging::heif
