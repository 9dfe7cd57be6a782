/*
 * Checks the page geometry as plain arithmetic, without writing a PDF. PlaceImage fits an image
 * into a page of known size and gives its box and an orientation matrix; PlaceOnPage first settles
 * the page's size and direction for one image and then places it. CheckPageOptions reports the
 * first thing wrong with the options as a value, while ValidatePageOptions throws, and the tests
 * hold the two together. PageContent turns a placement into the drawing operators. Most
 * expectations sit in tables, so a new rule is best covered by a new row.
 */
#include "Placement.h"

#include "PtlException.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace nimbra::pdf {
namespace {

// Where the image lands on the page, in points from the bottom left.
struct Box {
    double x, y, width, height;
};

// The failures are non-fatal, so a wrong placement shows all four differences at once. The
// tolerance is the caller's: looser where page sizes are worked out from a resolution.
void ExpectBox(const Placement& got, const Box& expected, double tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.width, expected.width, tolerance);
    EXPECT_NEAR(got.height, expected.height, tolerance);
}

struct PlacementCase {
    const char* name;
    PageOptions page;
    // Columns and rows count the pixels as stored; the orientation, 1 to 8 as in Exif, says how
    // they are to be shown.
    uint32_t columns;
    uint32_t rows;
    int orientation;
    Box placed;
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FitsCentresAndScales) {
    const PlacementCase& c = GetParam();
    // For WideOnA4 the width limits the scale: 595 / 800 = 0.74375, so the height is 400 * 0.74375
    // = 297.5 and the space below is (842 - 297.5) / 2 = 272.25.
    ExpectBox(PlaceImage(c.page, c.columns, c.rows, c.orientation), c.placed, 1e-6);
}

// Members not named here keep their defaults, and the expected boxes count on those meaning no
// margins and full scale.
constexpr PageOptions kA4{.pageWidth = 595, .pageHeight = 842};

// In the Margins case the area is 600 - 100 = 500 wide and 800 - 50 - 150 = 600 high. The square
// image becomes 500 x 500 and sits at y = 150 + (600 - 500) / 2 = 200, measured from the bottom.
// For Rotated90 the shown shape is 400 x 800, so the scale is 842 / 800 = 1.0525, the width 421
// and x = (595 - 421) / 2 = 87.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    testing::Values(
        // A wide image on A4 fills the width and is centred vertically.
        PlacementCase{.name = "WideOnA4",
                      .page = kA4,
                      .columns = 800,
                      .rows = 400,
                      .orientation = 1,
                      .placed = {0, 272.25, 595, 297.5}},
        // A tall image fills the height.
        PlacementCase{.name = "TallOnA4",
                      .page = kA4,
                      .columns = 100,
                      .rows = 400,
                      .orientation = 1,
                      .placed = {192.25, 0, 210.5, 842}},
        // Margins shrink the area; the image is centred in the area, not the page.
        PlacementCase{.name = "Margins",
                      .page = {.pageWidth = 600,
                               .pageHeight = 800,
                               .marginLeft = 100,
                               .marginTop = 50,
                               .marginBottom = 150},
                      .columns = 100,
                      .rows = 100,
                      .orientation = 1,
                      .placed = {100, 200, 500, 500}},
        // Half scale keeps the centre of the area.
        PlacementCase{.name = "HalfScale",
                      .page = {.pageWidth = 400, .pageHeight = 400, .scalePercent = 50},
                      .columns = 10,
                      .rows = 10,
                      .orientation = 1,
                      .placed = {100, 100, 200, 200}},
        // Twice the size leaves the page on every side (clipped when drawn).
        PlacementCase{.name = "DoubleScale",
                      .page = {.pageWidth = 400, .pageHeight = 400, .scalePercent = 200},
                      .columns = 10,
                      .rows = 10,
                      .orientation = 1,
                      .placed = {-200, -200, 800, 800}},
        // Orientations 5 to 8 stand the stored image on its side: 800x400 shows as 400x800.
        PlacementCase{.name = "Rotated90",
                      .page = kA4,
                      .columns = 800,
                      .rows = 400,
                      .orientation = 6,
                      .placed = {87, 0, 421, 842}},
        PlacementCase{.name = "Transposed",
                      .page = kA4,
                      .columns = 800,
                      .rows = 400,
                      .orientation = 5,
                      .placed = {87, 0, 421, 842}},
        PlacementCase{.name = "Mirrored",
                      .page = kA4,
                      .columns = 800,
                      .rows = 400,
                      .orientation = 2,
                      .placed = {0, 272.25, 595, 297.5}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where three stored corners of the image show, per recorded orientation. In image space the
// stored top row is at v = 1; the shown box has y upwards.
TEST(PlacementTest, EachOrientationShowsTheStoredCornersWhereItSays) {
    struct Corner {
        double x, y;
    };
    // Three corners are enough: they fix all six numbers of the matrix, so the fourth corner
    // cannot go wrong by itself.
    const struct {
        int orientation;
        Corner topLeft, topRight, bottomLeft; // stored corners, where they show
    } cases[] = {
        {1, {0, 1}, {1, 1}, {0, 0}}, // as stored
        {2, {1, 1}, {0, 1}, {1, 0}}, // mirrored left to right
        {3, {1, 0}, {0, 0}, {1, 1}}, // half a turn
        {4, {0, 0}, {1, 0}, {0, 1}}, // mirrored top to bottom
        {5, {0, 1}, {0, 0}, {1, 1}}, // top row down the left side, first column along the top
        {6, {1, 1}, {1, 0}, {0, 1}}, // a quarter turn clockwise: top row down the right side
        {7, {1, 0}, {1, 1}, {0, 0}}, // top row up the right side
        {8, {0, 0}, {0, 1}, {1, 0}}, // a quarter turn anticlockwise: top row up the left side
    };
    for (const auto& c : cases) {
        // Page and image are square and their sizes play no part in the check; just the matrix,
        // which works within the unit square, is looked at.
        const auto m = PlaceImage({.pageWidth = 100, .pageHeight = 100}, 10, 10, c.orientation)
                           .orientationMatrix;
        // Applies the six numbers in PDF order, x = a*u + c*v + e and y = b*u + d*v + f.
        // Orientation 6 needs 0 -1 1 0 0 1: the stored top left (0, 1) goes to (1, 1) and the top
        // right (1, 1) to (1, 0).
        const auto shown = [&m](double u, double v) {
            return Corner{m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]};
        };
        // The points must stay in the order of the table's columns: (0, 1) is the stored top left,
        // since v runs upwards.
        const std::pair<Corner, Corner> corners[] = {
            {shown(0, 1), c.topLeft}, {shown(1, 1), c.topRight}, {shown(0, 0), c.bottomLeft}};
        for (const auto& [got, expected] : corners) {
            // Compared almost exactly, as the expected coordinates are whole numbers and need no
            // rounding room.
            EXPECT_DOUBLE_EQ(got.x, expected.x) << "orientation " << c.orientation;
            EXPECT_DOUBLE_EQ(got.y, expected.y) << "orientation " << c.orientation;
        }
    }
}

TEST(PlacementTest, RefusesBadParameters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN needs a row of its own because any ordered comparison with it is false, so a test like
    // width <= 0 lets it through. In the last two rows the margins add up to exactly the page's
    // side, 60 + 40 = 100, which leaves an area of size zero and must be refused too.
    const PageOptions bad[] = {
        {.pageWidth = 0, .pageHeight = 842},
        {.pageWidth = 595, .pageHeight = 0},
        {.pageWidth = -1, .pageHeight = 842},
        {.pageWidth = nan, .pageHeight = 842},
        {.pageWidth = 595, .pageHeight = inf},
        {.pageWidth = 595, .pageHeight = 842, .scalePercent = 0},
        {.pageWidth = 100, .pageHeight = 100, .marginLeft = 60, .marginRight = 40},
        {.pageWidth = 100, .pageHeight = 100, .marginTop = 50, .marginBottom = 50},
    };
    for (const PageOptions& page : bad) {
        // Caught by hand instead of with EXPECT_THROW, because the error code matters as well as
        // the type.
        try {
            PlaceImage(page, 10, 10, 1);
            ADD_FAILURE() << "accepted " << page.pageWidth << "x" << page.pageHeight;
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PtlException::BadParameter);
        }
    }
    // Rotation and opacity do not affect where an image lands, so they are tested through the
    // validator: 45 is not a quarter turn, and 101 is just past full opacity.
    EXPECT_THROW(ValidatePageOptions({.pageWidth = 595, .pageHeight = 842, .rotation = 45}),
                 PtlException);
    EXPECT_THROW(ValidatePageOptions({.pageWidth = 595, .pageHeight = 842, .opacityPercent = 101}),
                 PtlException);
}

// The page each image gets: its size from the image or as set, then turned by the orientation
// rule; the image is placed on that page by the same rule as always.
struct PageCase {
    // Holds the options as the user sets them, the image, and the two results: the final page size
    // and the image's box on that page. Designated initialisers have to follow the order of
    // declaration, so moving a member here breaks the rows below.
    const char* name;
    PageOptions options;
    PageImage image;
    struct {
        double width, height;
    } page;
    Box placed;
};

class PageForImageTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageForImageTest, SizesTurnsAndPlaces) {
    const PageCase& c = GetParam();
    const PagePlacement placed = PlaceOnPage(c.options, c.image);
    EXPECT_NEAR(placed.page.pageWidth, c.page.width, 1e-3);
    // The sizes allow a small error because values such as 2480 * 72 / 300 = 595.2 have no exact
    // binary form.
    EXPECT_NEAR(placed.page.pageHeight, c.page.height, 1e-3);
    // The returned page carries its final size, so it must no longer ask for the size to be taken
    // from the image.
    EXPECT_FALSE(placed.page.sizeFromImage);
    ExpectBox(placed.image, c.placed, 1e-3);
}

using O = PageOrientation;
// ImageSizeStandsUpright mixes resolutions: 640 pixels at 144 dpi are 320 points and 480 at 72 dpi
// are 480, and the quarter turn then swaps them to 480 x 320. In ImageSizeReducedToTheLargestPage
// the width is capped at 10000, which leaves 9800 between the margins; the scale is 9800 / 20000 =
// 0.49, the image height 4900 and the page height 4900 + 200 = 5100. In ImageSizeTurnedByTheRule
// the image no longer fills its page: scaled by 480 / 640 = 0.75 it is 360 high, with (640 - 360)
// / 2 = 140 below.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageForImageTest,
    testing::Values(
        PageCase{.name = "AsSetKeepsTheSize",
                 .options = {.pageWidth = 595, .pageHeight = 842},
                 .image = {.columns = 800, .rows = 400},
                 .page = {595, 842},
                 .placed = {0, 272.25, 595, 297.5}},
        PageCase{.name = "LandscapeTurnsAPortraitPage",
                 .options = {.pageWidth = 595, .pageHeight = 842, .orientation = O::Landscape},
                 .image = {.columns = 800, .rows = 400},
                 .page = {842, 595},
                 .placed = {0, 87, 842, 421}},
        PageCase{.name = "PortraitTurnsALandscapePage",
                 .options = {.pageWidth = 842, .pageHeight = 595, .orientation = O::Portrait},
                 .image = {.columns = 800, .rows = 400},
                 .page = {595, 842},
                 .placed = {0, 272.25, 595, 297.5}},
        PageCase{.name = "AutoGivesAWideImageALandscapePage",
                 .options = {.pageWidth = 595, .pageHeight = 842, .orientation = O::Auto},
                 .image = {.columns = 800, .rows = 400},
                 .page = {842, 595},
                 .placed = {0, 87, 842, 421}},
        PageCase{.name = "AutoGivesATallImageAPortraitPage",
                 .options = {.pageWidth = 842, .pageHeight = 595, .orientation = O::Auto},
                 .image = {.columns = 400, .rows = 800},
                 .page = {595, 842},
                 .placed = {87, 0, 421, 842}},
        // Stored wide, recorded as turned a quarter: it stands tall, so the page stands tall.
        PageCase{.name = "AutoFollowsTheRecordedOrientation",
                 .options = {.pageWidth = 842, .pageHeight = 595, .orientation = O::Auto},
                 .image = {.columns = 800, .rows = 400, .orientation = 6},
                 .page = {595, 842},
                 .placed = {87, 0, 421, 842}},
        PageCase{.name = "AutoLeavesASquareImageAsSet",
                 .options = {.pageWidth = 842, .pageHeight = 595, .orientation = O::Auto},
                 .image = {.columns = 500, .rows = 500},
                 .page = {842, 595},
                 .placed = {123.5, 0, 595, 595}},
        // 300 dpi: 2480 x 3508 pixels are 595.2 x 841.92 points; margins go around them.
        PageCase{.name = "ImageSizeAtItsResolution",
                 .options = {.pageWidth = 1, // not used
                             .pageHeight = 1,
                             .marginLeft = 36,
                             .marginTop = 36,
                             .marginRight = 36,
                             .marginBottom = 36,
                             .sizeFromImage = true},
                 .image = {.columns = 2480, .rows = 3508, .xDpi = 300, .yDpi = 300},
                 .page = {667.2, 913.92},
                 .placed = {36, 36, 595.2, 841.92}},
        PageCase{.name = "ImageWithoutResolutionIs72Dpi",
                 .options = {.pageWidth = 1, .pageHeight = 1, .sizeFromImage = true},
                 .image = {.columns = 640, .rows = 480, .xDpi = 72, .yDpi = 72},
                 .page = {640, 480},
                 .placed = {0, 0, 640, 480}},
        PageCase{.name = "ImageSizeStandsUpright",
                 .options = {.pageWidth = 1, .pageHeight = 1, .sizeFromImage = true},
                 .image = {.columns = 640, .rows = 480, .orientation = 6, .xDpi = 144, .yDpi = 72},
                 .page = {480, 320},
                 .placed = {0, 0, 480, 320}},
        PageCase{
            .name = "ImageSizeScaleStillApplies",
            .options = {.pageWidth = 1, .pageHeight = 1, .scalePercent = 50, .sizeFromImage = true},
            .image = {.columns = 100, .rows = 100},
            .page = {100, 100},
            .placed = {25, 25, 50, 50}},
        PageCase{.name = "ImageSizeTurnedByTheRule",
                 .options = {.pageWidth = 1,
                             .pageHeight = 1,
                             .sizeFromImage = true,
                             .orientation = O::Portrait},
                 .image = {.columns = 640, .rows = 480},
                 .page = {480, 640},
                 .placed = {0, 140, 480, 360}},
        // Larger than the largest page: reduced to fit, margins kept.
        PageCase{.name = "ImageSizeReducedToTheLargestPage",
                 .options = {.pageWidth = 1, // not used
                             .pageHeight = 1,
                             .marginLeft = 100,
                             .marginTop = 100,
                             .marginRight = 100,
                             .marginBottom = 100,
                             .sizeFromImage = true},
                 .image = {.columns = 20000, .rows = 10000},
                 .page = {10000, 5100},
                 .placed = {100, 100, 9800, 4900}}),
    [](const auto& info) { return std::string(info.param.name); });

// The one check behind Save in the dialog, the command line and the conversion.
TEST(PlacementTest, CheckPageOptionsNamesTheFieldAndItsRange) {
    using F = PageOptionField;
    struct Case {
        const char* name;
        PageOptions page;
        // Empty when the options must be accepted; high is then not looked at.
        std::optional<F> field;
        // The upper limit the check has to report. For a single field it is that field's maximum,
        // for a pair of margins the length of the side they share.
        double high;
    };
    // Margins that use up the whole side are already too large: 300 + 295 = 595 on a page 595
    // wide. In the turned case 250 + 250 = 500 would fit the typed height of 800, but Landscape
    // makes the page 800 x 400, so the limit reported is 400. The image-sized row has a typed size
    // of 0, which would be refused if it were used.
    const Case cases[] = {
        {.name = "A4 as it is", .page = kA4, .field = std::nullopt, .high = 0},
        {.name = "largest page",
         .page = {.pageWidth = 10000, .pageHeight = 10000},
         .field = std::nullopt,
         .high = 0},
        {.name = "width beyond the largest page",
         .page = {.pageWidth = 99999, .pageHeight = 842},
         .field = F::PageWidth,
         .high = 10000},
        {.name = "height 0",
         .page = {.pageWidth = 595, .pageHeight = 0},
         .field = F::PageHeight,
         .high = 10000},
        {.name = "negative margin",
         .page = {.pageWidth = 595, .pageHeight = 842, .marginRight = -1},
         .field = F::MarginRight,
         .high = 10000},
        {.name = "scale beyond 500",
         .page = {.pageWidth = 595, .pageHeight = 842, .scalePercent = 501},
         .field = F::Scale,
         .high = 500},
        {.name = "margins across",
         .page = {.pageWidth = 595, .pageHeight = 842, .marginLeft = 300, .marginRight = 295},
         .field = F::MarginsAcross,
         .high = 595},
        {.name = "margins down",
         .page = {.pageWidth = 595, .pageHeight = 842, .marginTop = 421, .marginBottom = 421},
         .field = F::MarginsDown,
         .high = 842},
        // Fits as set, not when turned.
        {.name = "margins against the shorter side when turned",
         .page = {.pageWidth = 400,
                  .pageHeight = 800,
                  .marginTop = 250,
                  .marginBottom = 250,
                  .orientation = PageOrientation::Landscape},
         .field = F::MarginsDown,
         .high = 400},
        // The typed size is not used.
        {.name = "image-sized page",
         .page = {.pageWidth = 0,
                  .pageHeight = 0,
                  .marginLeft = 20,
                  .marginTop = 20,
                  .marginRight = 20,
                  .marginBottom = 20,
                  .sizeFromImage = true},
         .field = std::nullopt,
         .high = 0},
    };
    for (const Case& c : cases) {
        const auto problem = CheckPageOptions(c.page);
        // Fatal, because the lines below read both optionals and may do so only when both hold a
        // value or neither is touched.
        ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.name;
        if (problem) {
            EXPECT_EQ(problem->field, *c.field) << c.name;
            EXPECT_EQ(problem->high, c.high) << c.name;
            // The same options must also make the throwing variant fail, so the two cannot drift
            // apart on these rows.
            EXPECT_THROW(ValidatePageOptions(c.page), PtlException) << c.name;
        }
    }
}

TEST(PlacementTest, ContentClipsToThePageAndUsesTheGraphicsState) {
    const PageOptions page{.pageWidth = 200, .pageHeight = 100};
    // A square image on a 200 x 100 page is limited by the height: it becomes 100 x 100 and starts
    // at x = (200 - 100) / 2 = 50, which gives the numbers in the first cm below. Orientation 3,
    // half a turn, gives the second.
    const Placement p = PlaceImage(page, 10, 10, 3);
    const std::string content = PageContent(page, p, "Im0", "GS0");
    // Makes the page rectangle the clipping path without painting it, so an image scaled past the
    // page is cut at its edges.
    EXPECT_NE(content.find("0 0 200 100 re W n"), std::string::npos);
    EXPECT_NE(content.find("/GS0 gs"), std::string::npos);
    EXPECT_NE(content.find("100 0 0 100 50 0 cm"), std::string::npos);
    // The orientation has its own cm, separate from the one for size and position. In PDF the cm
    // nearest to the drawing acts on the image first, so the unit square is turned before it is
    // scaled and moved.
    EXPECT_NE(content.find("-1 0 0 -1 1 1 cm"), std::string::npos);
    EXPECT_NE(content.find("/Im0 Do"), std::string::npos);
    // An empty graphics state name must leave the gs operator out altogether, since there is no
    // resource for it to refer to.
    EXPECT_EQ(PageContent(page, PlaceImage(page, 10, 10, 1), "Im0", "").find("gs"),
              std::string::npos);
}

TEST(PlacementTest, NormalizesRotation) {
    EXPECT_EQ(NormalizedRotation(0), 0);
    EXPECT_EQ(NormalizedRotation(270), 270);
    EXPECT_EQ(NormalizedRotation(360), 0);
    // In C++ the remainder of a negative number is negative, -90 % 360 = -90, so a plain remainder
    // is not enough; a full turn has to be added to reach 270.
    EXPECT_EQ(NormalizedRotation(-90), 270);
}

} // namespace
} // namespace nimbra::pdf
