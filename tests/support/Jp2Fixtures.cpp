/*
 * Writes JPEG 2000 images losslessly with OpenJPEG and returns the samples put in, which a decoder
 * must reproduce exactly. The samples are generated interleaved, copied into OpenJPEG's separate
 * component planes, and then coded with settings that depend on component count, image size and
 * tile size. The encoder calls run as one chain, and its outcome is kept until all OpenJPEG
 * objects are released.
 */
#include "Jp2Fixtures.h"

#include <algorithm>
#include <openjpeg.h>
#include <stdexcept>
#include <vector>

namespace nimbra::test {

SourceImage WriteJp2(const std::string& path, const Jp2Spec& spec) {
    SourceImage source;
    source.width = spec.width;
    source.height = spec.height;
    source.channels = spec.components;
    source.bitDepth = spec.precision;
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < spec.width; ++x) {
            for (int c = 0; c < spec.components; ++c) {
                const uint16_t sample =
                    spec.photo ? PhotoSample(x, y, c, 16) : PatternSample(x, y, c, 16);
                // The pattern is made at 16 bits and keeps its top bits: at precision 8, 0xABCD
                // becomes 0xAB.
                source.samples.push_back(static_cast<uint16_t>(sample >> (16 - spec.precision)));
            }
        }
    }

    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(spec.components));
    for (auto& p : parameters) {
        p = {};
        p.dx = 1;
        p.dy = 1;
        p.w = spec.width;
        p.h = spec.height;
        p.prec = static_cast<OPJ_UINT32>(spec.precision);
    }
    const OPJ_COLOR_SPACE space = spec.components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    opj_image_t* image =
        opj_image_create(static_cast<OPJ_UINT32>(spec.components), parameters.data(), space);
    // The image area on the reference grid is set apart from the component sizes; its origin stays
    // at 0.
    image->x1 = spec.width;
    image->y1 = spec.height;
    for (int c = 0; c < spec.components; ++c) {
        // Alpha is the last component of two or four; one and three have none.
        image->comps[c].alpha =
            (spec.components == 2 || spec.components == 4) && c == spec.components - 1;
        for (size_t i = 0; i < size_t{spec.width} * spec.height; ++i) {
            image->comps[c].data[i] =
                source.samples[i * static_cast<size_t>(spec.components) + static_cast<size_t>(c)];
        }
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    // Rate 0 asks for no truncation; together with the reversible wavelet this makes the coding
    // lossless.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    settings.irreversible = 0;
    // The colour transform mixes the first three components, so grey images must go without it.
    settings.tcp_mct = spec.components >= 3 ? 1 : 0;
    uint32_t smallestSide = std::min(spec.width, spec.height);
    if (spec.tileSize != 0) {
        settings.tile_size_on = OPJ_TRUE;
        settings.cp_tdx = static_cast<int>(spec.tileSize);
        settings.cp_tdy = static_cast<int>(spec.tileSize);
        smallestSide = std::min(smallestSide, spec.tileSize);
    }
    // Each further resolution halves the tile, so 2^(resolutions - 1) must not exceed the smallest
    // side. Side 10 gives 4, since 8 fits and 16 does not; side 1 gives 1, and 6 is the limit.
    int resolutions = 1;
    while (resolutions < 6 && (1u << resolutions) <= smallestSide) {
        ++resolutions;
    }
    settings.numresolution = resolutions;

    opj_codec_t* codec = opj_create_compress(spec.codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // Evaluation stops at the first failure, so no step runs after one that failed. The result is
    // thrown on only after the cleanup below.
    const bool ok = codec != nullptr && stream != nullptr &&
                    opj_setup_encoder(codec, &settings, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    if (stream != nullptr) {
        opj_stream_destroy(stream);
    }
    if (codec != nullptr) {
        opj_destroy_codec(codec);
    }
    opj_image_destroy(image);
    if (!ok) {
        throw std::runtime_error("OpenJPEG failed to write " + path);
    }
    return source;
}

} // namespace nimbra::test
