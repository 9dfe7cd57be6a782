#include "Placement.h"

#include "PtlException.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace nimbra::pdf {
namespace {

struct PlacementCase {
    const char* name;
    PageOptions page;
    uint32_t columns;
    uint32_t rows;
    int orientation;
    double x, y, width, height;
};

PageOptions Page(float w, float h, float l = 0, float t = 0, float r = 0, float b = 0,
                 float scale = 100) {
    PageOptions page;
    page.pageWidth = w;
    page.pageHeight = h;
    page.marginLeft = l;
    page.marginTop = t;
    page.marginRight = r;
    page.marginBottom = b;
    page.scalePercent = scale;
    return page;
}

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FitsCentresAndScales) {
    const PlacementCase& c = GetParam();
    const Placement p = PlaceImage(c.page, c.columns, c.rows, c.orientation);
    EXPECT_NEAR(p.x, c.x, 1e-6);
    EXPECT_NEAR(p.y, c.y, 1e-6);
    EXPECT_NEAR(p.width, c.width, 1e-6);
    EXPECT_NEAR(p.height, c.height, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    testing::Values(
        // A wide image on A4 fills the width and is centred vertically.
        PlacementCase{"WideOnA4", Page(595, 842), 800, 400, 1, 0, 272.25, 595, 297.5},
        // A tall image fills the height.
        PlacementCase{"TallOnA4", Page(595, 842), 100, 400, 1, 192.25, 0, 210.5, 842},
        // Margins shrink the area; the image is centred in the area, not the page.
        PlacementCase{"Margins", Page(600, 800, 100, 50, 0, 150), 100, 100, 1, 100, 200, 500, 500},
        // Half scale keeps the centre of the area.
        PlacementCase{"HalfScale", Page(400, 400, 0, 0, 0, 0, 50), 10, 10, 1, 100, 100, 200, 200},
        // Twice the size leaves the page on every side (clipped when drawn).
        PlacementCase{"DoubleScale", Page(400, 400, 0, 0, 0, 0, 200), 10, 10, 1, -200, -200, 800,
                      800},
        // Orientations 5 to 8 stand the stored image on its side: 800x400 shows as 400x800.
        PlacementCase{"Rotated90", Page(595, 842), 800, 400, 6, 87, 0, 421, 842},
        PlacementCase{"Transposed", Page(595, 842), 800, 400, 5, 87, 0, 421, 842},
        PlacementCase{"Mirrored", Page(595, 842), 800, 400, 2, 0, 272.25, 595, 297.5}),
    [](const auto& info) { return std::string(info.param.name); });

// Where three stored corners of the image show, per recorded orientation. In image space the
// stored top row is at v = 1; the shown box has y upwards.
TEST(PlacementTest, EachOrientationShowsTheStoredCornersWhereItSays) {
    struct Corner {
        double x, y;
    };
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
        const auto m = PlaceImage(Page(100, 100), 10, 10, c.orientation).orientationMatrix;
        const auto shown = [&m](double u, double v) {
            return Corner{m[0] * u + m[2] * v + m[4], m[1] * u + m[3] * v + m[5]};
        };
        const std::pair<Corner, Corner> corners[] = {
            {shown(0, 1), c.topLeft}, {shown(1, 1), c.topRight}, {shown(0, 0), c.bottomLeft}};
        for (const auto& [got, expected] : corners) {
            EXPECT_DOUBLE_EQ(got.x, expected.x) << "orientation " << c.orientation;
            EXPECT_DOUBLE_EQ(got.y, expected.y) << "orientation " << c.orientation;
        }
    }
}

TEST(PlacementTest, RefusesBadParameters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const PageOptions bad[] = {
        Page(0, 842),
        Page(595, 0),
        Page(-1, 842),
        Page(nan, 842),
        Page(595, inf),
        Page(595, 842, 0, 0, 0, 0, 0),
        Page(100, 100, 60, 0, 40, 0),
        Page(100, 100, 0, 50, 0, 50),
    };
    for (const PageOptions& page : bad) {
        try {
            PlaceImage(page, 10, 10, 1);
            ADD_FAILURE() << "accepted " << page.pageWidth << "x" << page.pageHeight;
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PtlException::BadParameter);
        }
    }
    PageOptions rotated = Page(595, 842);
    rotated.rotation = 45;
    EXPECT_THROW(ValidatePageOptions(rotated), PtlException);
    PageOptions opaque = Page(595, 842);
    opaque.opacityPercent = 101;
    EXPECT_THROW(ValidatePageOptions(opaque), PtlException);
}

// The page each image gets: its size from the image or as set, then turned by the orientation
// rule; the image is placed on that page by the same rule as always.
struct PageCase {
    const char* name;
    PageOptions options;
    PageImage image;
    double pageWidth, pageHeight;
    double x, y, width, height;
};

PageOptions Options(float w, float h, bool fromImage, PageOrientation orientation, float margin = 0,
                    float scale = 100) {
    PageOptions page = Page(w, h, margin, margin, margin, margin, scale);
    page.sizeFromImage = fromImage;
    page.orientation = orientation;
    return page;
}

class PageForImageTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageForImageTest, SizesTurnsAndPlaces) {
    const PageCase& c = GetParam();
    const PagePlacement placed = PlaceOnPage(c.options, c.image);
    EXPECT_NEAR(placed.page.pageWidth, c.pageWidth, 1e-3);
    EXPECT_NEAR(placed.page.pageHeight, c.pageHeight, 1e-3);
    EXPECT_FALSE(placed.page.sizeFromImage);
    EXPECT_NEAR(placed.image.x, c.x, 1e-3);
    EXPECT_NEAR(placed.image.y, c.y, 1e-3);
    EXPECT_NEAR(placed.image.width, c.width, 1e-3);
    EXPECT_NEAR(placed.image.height, c.height, 1e-3);
}

using O = PageOrientation;
INSTANTIATE_TEST_SUITE_P(
    Cases, PageForImageTest,
    testing::Values(
        PageCase{"AsSetKeepsTheSize",
                 Options(595, 842, false, O::AsSet),
                 {800, 400, 1},
                 595,
                 842,
                 0,
                 272.25,
                 595,
                 297.5},
        PageCase{"LandscapeTurnsAPortraitPage",
                 Options(595, 842, false, O::Landscape),
                 {800, 400, 1},
                 842,
                 595,
                 0,
                 87,
                 842,
                 421},
        PageCase{"PortraitTurnsALandscapePage",
                 Options(842, 595, false, O::Portrait),
                 {800, 400, 1},
                 595,
                 842,
                 0,
                 272.25,
                 595,
                 297.5},
        PageCase{"AutoGivesAWideImageALandscapePage",
                 Options(595, 842, false, O::Auto),
                 {800, 400, 1},
                 842,
                 595,
                 0,
                 87,
                 842,
                 421},
        PageCase{"AutoGivesATallImageAPortraitPage",
                 Options(842, 595, false, O::Auto),
                 {400, 800, 1},
                 595,
                 842,
                 87,
                 0,
                 421,
                 842},
        // Stored wide, recorded as turned a quarter: it stands tall, so the page stands tall.
        PageCase{"AutoFollowsTheRecordedOrientation",
                 Options(842, 595, false, O::Auto),
                 {800, 400, 6},
                 595,
                 842,
                 87,
                 0,
                 421,
                 842},
        PageCase{"AutoLeavesASquareImageAsSet",
                 Options(842, 595, false, O::Auto),
                 {500, 500, 1},
                 842,
                 595,
                 123.5,
                 0,
                 595,
                 595},
        // 300 dpi: 2480 x 3508 pixels are 595.2 x 841.92 points; margins go around them.
        PageCase{"ImageSizeAtItsResolution",
                 Options(1, 1, true, O::AsSet, 36),
                 {2480, 3508, 1, 300, 300},
                 667.2,
                 913.92,
                 36,
                 36,
                 595.2,
                 841.92},
        PageCase{"ImageWithoutResolutionIs72Dpi",
                 Options(1, 1, true, O::AsSet),
                 {640, 480, 1, 72, 72},
                 640,
                 480,
                 0,
                 0,
                 640,
                 480},
        PageCase{"ImageSizeStandsUpright",
                 Options(1, 1, true, O::AsSet),
                 {640, 480, 6, 144, 72},
                 480,
                 320,
                 0,
                 0,
                 480,
                 320},
        PageCase{"ImageSizeScaleStillApplies",
                 Options(1, 1, true, O::AsSet, 0, 50),
                 {100, 100, 1},
                 100,
                 100,
                 25,
                 25,
                 50,
                 50},
        PageCase{"ImageSizeTurnedByTheRule",
                 Options(1, 1, true, O::Portrait),
                 {640, 480, 1},
                 480,
                 640,
                 0,
                 140,
                 480,
                 360},
        // Larger than the largest page: reduced to fit, margins kept.
        PageCase{"ImageSizeReducedToTheLargestPage",
                 Options(1, 1, true, O::AsSet, 100),
                 {20000, 10000, 1},
                 10000,
                 5100,
                 100,
                 100,
                 9800,
                 4900}),
    [](const auto& info) { return std::string(info.param.name); });

// The one check behind Save in the dialog, the command line and the conversion.
TEST(PlacementTest, CheckPageOptionsNamesTheFieldAndItsRange) {
    using F = PageOptionField;
    struct Case {
        const char* name;
        PageOptions page;
        std::optional<F> field;
        double high;
    };
    PageOptions turned = Page(400, 800, 0, 250, 0, 250); // fits as set, not when turned
    turned.orientation = PageOrientation::Landscape;
    PageOptions imageSized = Page(0, 0, 20, 20, 20, 20); // the typed size is not used
    imageSized.sizeFromImage = true;
    const Case cases[] = {
        {"A4 as it is", Page(595, 842), std::nullopt, 0},
        {"largest page", Page(10000, 10000), std::nullopt, 0},
        {"width beyond the largest page", Page(99999, 842), F::PageWidth, 10000},
        {"height 0", Page(595, 0), F::PageHeight, 10000},
        {"negative margin", Page(595, 842, 0, 0, -1, 0), F::MarginRight, 10000},
        {"scale beyond 500", Page(595, 842, 0, 0, 0, 0, 501), F::Scale, 500},
        {"margins across", Page(595, 842, 300, 0, 295, 0), F::MarginsAcross, 595},
        {"margins down", Page(595, 842, 0, 421, 0, 421), F::MarginsDown, 842},
        {"margins against the shorter side when turned", turned, F::MarginsDown, 400},
        {"image-sized page", imageSized, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto problem = CheckPageOptions(c.page);
        ASSERT_EQ(problem.has_value(), c.field.has_value()) << c.name;
        if (problem) {
            EXPECT_EQ(problem->field, *c.field) << c.name;
            EXPECT_EQ(problem->high, c.high) << c.name;
            EXPECT_THROW(ValidatePageOptions(c.page), PtlException) << c.name;
        }
    }
}

TEST(PlacementTest, ContentClipsToThePageAndUsesTheGraphicsState) {
    PageOptions page = Page(200, 100);
    const Placement p = PlaceImage(page, 10, 10, 3);
    const std::string content = PageContent(page, p, "Im0", "GS0");
    EXPECT_NE(content.find("0 0 200 100 re W n"), std::string::npos);
    EXPECT_NE(content.find("/GS0 gs"), std::string::npos);
    EXPECT_NE(content.find("100 0 0 100 50 0 cm"), std::string::npos);
    EXPECT_NE(content.find("-1 0 0 -1 1 1 cm"), std::string::npos);
    EXPECT_NE(content.find("/Im0 Do"), std::string::npos);
    EXPECT_EQ(PageContent(page, PlaceImage(page, 10, 10, 1), "Im0", "").find("gs"),
              std::string::npos);
}

TEST(PlacementTest, NormalizesRotation) {
    EXPECT_EQ(NormalizedRotation(0), 0);
    EXPECT_EQ(NormalizedRotation(270), 270);
    EXPECT_EQ(NormalizedRotation(360), 0);
    EXPECT_EQ(NormalizedRotation(-90), 270);
}

} // namespace
} // namespace nimbra::pdf
