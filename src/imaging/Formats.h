#pragma once

// The per-format entry points behind ProbeImageFile and OpenImageForEmbedding. Each format has
// four: recognise by the first bytes, probe the header, hand out the data as it is where a PDF
// filter carries it losslessly (nullopt where it must be decoded), and open a pixel reader.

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
    ImageInfo Probe##Name(ImageFile& file);                                                        \
    std::optional<EncodedImage> PassThrough##Name(ImageFile& file, const ImageInfo& info);         \
    std::unique_ptr<PixelReader> Open##Name##Pixels(const std::string& path);

NIMBRA_DECLARE_FORMAT(Png)
NIMBRA_DECLARE_FORMAT(Jpeg)
NIMBRA_DECLARE_FORMAT(Gif)
NIMBRA_DECLARE_FORMAT(Tiff)
NIMBRA_DECLARE_FORMAT(Bmp)
NIMBRA_DECLARE_FORMAT(Jpeg2000)
NIMBRA_DECLARE_FORMAT(Jbig2)

#undef NIMBRA_DECLARE_FORMAT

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
