/*
 * Writes GIFs of several shapes and checks that probing and decoding agree with what was written.
 * For each case the probed header values come first, then the reader's layout, then every pixel of
 * the screen. The frame returned by WriteGif supplies the expected indices and palette, shifted by
 * the frame's offset on the screen.
 */
#include "DecodedImage.h"
#include "GifFixtures.h"
#include "ImageInfo.h"
#include "ImageSource.h"
#include "PtlException.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace nimbra::test {
namespace {

using imaging::ColorModel;

struct GifCase {
    const char* name;
    GifSpec spec;
};

TEST(Gif, ProbeAndReaderGiveTheFirstFrameOnItsScreen) {
    const std::vector<GifCase> cases = {
        {"plain", {}},
        {"one bit", {.colorBits = 1}},
        {"eight bits", {.width = 40, .height = 30, .colorBits = 8}},
        {"interlaced", {.width = 11, .height = 19, .interlaced = true}},
        {"transparent", {.transparentIndex = 2}},
        {"animated", {.transparentIndex = 5, .frames = 2}},
        {"frame inside the screen",
         {.width = 12, .height = 9, .left = 3, .top = 2, .frameWidth = 5, .frameHeight = 4}},
    };
    TempDir dir;
    for (const GifCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("image");
        const SourceImage frame = WriteGif(path, c.spec);
        // A frameWidth of 0 stands for a frame that fills the screen. A smaller frame leaves
        // screen pixels uncovered, and these must come out transparent, so alpha is expected even
        // without a transparent index.
        const bool partial = c.spec.frameWidth != 0;
        const bool alpha = c.spec.transparentIndex >= 0 || partial;

        const imaging::ImageInfo info = imaging::ProbeImageFile(path);
        EXPECT_EQ(info.type, imaging::GraphicType::Gif);
        EXPECT_EQ(info.columns, c.spec.width);
        EXPECT_EQ(info.rows, c.spec.height);
        EXPECT_EQ(info.bitsPerComponent, c.spec.colorBits);
        EXPECT_EQ(info.bitsPerPixel, c.spec.colorBits);
        EXPECT_EQ(info.compression, imaging::Compression::Lzw);
        EXPECT_EQ(info.colorSpace, imaging::ColorSpace::Indexed);
        EXPECT_EQ(info.hasAlpha, alpha);
        // The animated case reports 2 pages, though only its first frame is compared below.
        EXPECT_EQ(info.pageCount, static_cast<uint32_t>(c.spec.frames));
        EXPECT_FLOAT_EQ(info.xDpi, 72.0f);

        const imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path);
        ASSERT_FALSE(opened.encoded.has_value());
        ASSERT_TRUE(opened.pixels);
        const imaging::PixelLayout& layout = opened.pixels->layout();
        EXPECT_EQ(layout.model, ColorModel::Indexed);
        // Indices are widened to a byte whatever colorBits says, and the palette is filled up to
        // 256 entries of 3 bytes; only the part the file defines is compared.
        EXPECT_EQ(layout.bitsPerComponent, 8);
        EXPECT_EQ(layout.alphaBits, alpha ? 8 : 0);
        ASSERT_EQ(layout.palette.size(), 768u);
        EXPECT_TRUE(std::equal(frame.palette.begin(), frame.palette.end(), layout.palette.begin()));
        const DecodedImage rows = ReadAllRows(*opened.pixels);
        for (uint32_t y = 0; y < c.spec.height; ++y) {
            for (uint32_t x = 0; x < c.spec.width; ++x) {
                // With the frame at 3, 2 and 5 by 4 in size, columns 3 to 7 and rows 2 to 5 are
                // inside, and screen pixel 4, 3 is frame pixel 1, 1.
                const bool inside = x >= c.spec.left && x < c.spec.left + frame.width &&
                                    y >= c.spec.top && y < c.spec.top + frame.height;
                const int index = inside ? frame.sample(x - c.spec.left, y - c.spec.top, 0) : -1;
                // Outside the frame the colour index is left unchecked, since alpha 0 hides it.
                if (inside) {
                    ASSERT_EQ(rows.colorRows[y][x], index) << x << "," << y;
                }
                if (alpha) {
                    const int expected = !inside || index == c.spec.transparentIndex ? 0 : 255;
                    ASSERT_EQ(rows.alphaRows[y][x], expected) << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace nimbra::test
