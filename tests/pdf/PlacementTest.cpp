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
