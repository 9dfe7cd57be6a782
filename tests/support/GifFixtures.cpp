/*
 * Writes GIFs with a computed index pattern through giflib and returns the first frame's indices
 * and colours as the expected result of reading them. WriteGif builds palette and samples in
 * memory, then writes version, screen descriptor, frames and trailer in the order the format
 * needs. Each frame reuses the same samples, shifted by its frame number. Check guards the calls
 * between opening and closing the file.
 */
#include "GifFixtures.h"

#include <gif_lib.h>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace nimbra::test {

namespace {

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Closes `gif` before throwing, since no owner object would. The handle is dead afterwards, so a
// caller must let the exception pass and not close it again.
void Check(int status, GifFileType* gif, const std::string& path) {
    if (status == GIF_ERROR) {
        int error = 0;
        EGifCloseFile(gif, &error);
        throw std::runtime_error("giflib failed to write " + path);
    }
}

} // namespace

SourceImage WriteGif(const std::string& path, const GifSpec& spec) {
    const uint32_t frameWidth = spec.frameWidth != 0 ? spec.frameWidth : spec.width;
    const uint32_t frameHeight = spec.frameHeight != 0 ? spec.frameHeight : spec.height;
    const int entries = 1 << spec.colorBits;
    SourceImage image;
    image.width = frameWidth;
    image.height = frameHeight;
    image.channels = 1;
    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(entries, nullptr));
    for (int i = 0; i < entries; ++i) {
        // The casts wrap modulo 256: entry 7 has red 7 * 41 = 287, stored as 31.
        map->Colors[i] = {static_cast<GifByteType>(i * 41), static_cast<GifByteType>(255 - i * 23),
                          static_cast<GifByteType>(i * 7 + 100)};
        image.palette.insert(image.palette.end(),
                             {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    for (uint32_t y = 0; y < frameHeight; ++y) {
        for (uint32_t x = 0; x < frameWidth; ++x) {
            image.samples.push_back(static_cast<uint16_t>((x * 3 + y * 5 + x * y) % entries));
        }
    }

    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) {
        throw std::runtime_error("giflib cannot create " + path);
    }
    // Has to come before the screen descriptor, which is written together with the version stamp;
    // graphic control blocks belong to GIF89a.
    EGifSetGifVersion(gif, true);
    Check(EGifPutScreenDesc(gif, static_cast<int>(spec.width), static_cast<int>(spec.height),
                            spec.colorBits, 0, map.get()),
          gif, path);
    for (int frame = 0; frame < spec.frames; ++frame) {
        // A graphic control block applies only to the image after it, so it is repeated for each
        // frame. The delay counts hundredths of a second.
        if (spec.transparentIndex >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = spec.transparentIndex;
            control.DelayTime = 10;
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), gif, path);
        }
        Check(EGifPutImageDesc(gif, static_cast<int>(spec.left), static_cast<int>(spec.top),
                               static_cast<int>(frameWidth), static_cast<int>(frameHeight),
                               spec.interlaced, nullptr),
              gif, path);
        // giflib writes rows in the order given: an interlaced frame wants them pass by pass.
        std::vector<uint32_t> order;
        // With 6 rows the passes give 0, then 4, then 2, then 1, 3, 5; a pass that starts past the
        // last row adds nothing.
        if (spec.interlaced) {
            for (auto [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}}) {
                for (uint32_t y = start; y < frameHeight; y += step) {
                    order.push_back(y);
                }
            }
        } else {
            for (uint32_t y = 0; y < frameHeight; ++y) {
                order.push_back(y);
            }
        }
        std::vector<GifPixelType> row(frameWidth);
        for (uint32_t y : order) {
            for (uint32_t x = 0; x < frameWidth; ++x) {
                // Later frames differ, so a reader that takes the wrong frame is caught.
                row[x] = static_cast<GifPixelType>((image.sample(x, y, 0) + frame) % entries);
            }
            Check(EGifPutLine(gif, row.data(), static_cast<int>(frameWidth)), gif, path);
        }
    }
    // Not passed through Check, which would close the handle a second time.
    if (EGifCloseFile(gif, &error) == GIF_ERROR) {
        throw std::runtime_error("giflib failed to finish " + path);
    }
    return image;
}

} // namespace nimbra::test
