#pragma once

// The per-format entry points behind ProbeImageFile and OpenImageForEmbedding. Each format has
// four: recognise by the first bytes, probe the header, hand out the data as it is where a PDF
// filter carries it losslessly (nullopt where it must be decoded), and open a pixel reader. The
// last three take the page (0 for the first); formats of one page ignore it, multi-page formats
// throw CorruptImage for a page the file does not have.

#include "EncodedImage.h"
#include "ImageFile.h"
#include "ImageInfo.h"
#include "PixelReader.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace nimbra::imaging::formats {

// How many leading bytes the recognisers are given (fewer when the file is shorter).
inline constexpr size_t kSignatureBytes = 64;

#define NIMBRA_DECLARE_FORMAT(Name)                                                                \
    bool Is##Name(std::span<const uint8_t> head);                                                  \
    ImageInfo Probe##Name(ImageFile& file, uint32_t page = 0);                                     \
    std::optional<EncodedImage> PassThrough##Name(ImageFile& file, const ImageInfo& info,          \
                                                  uint32_t page = 0);                              \
    std::unique_ptr<PixelReader> Open##Name##Pixels(const std::string& path, uint32_t page = 0);

NIMBRA_DECLARE_FORMAT(Png)
NIMBRA_DECLARE_FORMAT(Jpeg)
NIMBRA_DECLARE_FORMAT(Gif)
NIMBRA_DECLARE_FORMAT(Tiff)
NIMBRA_DECLARE_FORMAT(Bmp)
NIMBRA_DECLARE_FORMAT(Jpeg2000)
NIMBRA_DECLARE_FORMAT(Jbig2)
NIMBRA_DECLARE_FORMAT(Webp)
NIMBRA_DECLARE_FORMAT(Heif) // HEIC and AVIF: one reader, libheif, recognised apart

#undef NIMBRA_DECLARE_FORMAT

// The HEIF brands: HEVC-coded (HEIC) and AV1-coded (AVIF) images.
bool IsHeic(std::span<const uint8_t> head);
bool IsAvif(std::span<const uint8_t> head);

// Readers of the pixels at a reduced size, for pictures smaller than the image: libjpeg's DCT
// scaling (`denominator` 1, 2, 4 or 8) and OpenJPEG's resolution levels (1 / 2^reduce, as far as
// the codestream has levels). The layout gives the reduced size.
std::unique_ptr<PixelReader> OpenJpegPixelsScaled(const std::string& path, int denominator);
std::unique_ptr<PixelReader> OpenJpeg2000PixelsReduced(const std::string& path, int reduce);

// A GIF frame with no colour table of its own and none for the screen is shown with a default
// table, as decoders do: black and white for the smallest LZW code size, else a grey ramp of
// 2^codeSize entries (at most 256). The table's bits, and its entries as RGB triples.
int DefaultGifTableBits(int codeSize);
std::vector<uint8_t> DefaultGifTable(int codeSize);

} // namespace nimbra::imaging::formats
