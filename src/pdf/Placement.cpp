/*
 * Computes the page for an image, the image's place on it and the drawing operators for both.
 * PlaceOnPage checks the options, takes the page size from the image if asked, turns the page by
 * the orientation rule and checks the final page again before PlaceUprightBox fits and centres the
 * image. PlaceImage does only the fitting, for a page whose size is already settled. PageContent
 * then writes the resulting Placement as a content stream. CheckPageOptions reports a problem as a
 * value, and ValidatePageOptions turns it into an exception.
 */
#include "Placement.h"

#include "PtlException.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

namespace nimbra::pdf {

namespace {

[[noreturn]] void ThrowBadParameter(const std::string& reason) {
    throw PtlException(PtlException::BadParameter, "bad page setting: " + reason);
}

// Unit square of the stored image onto the unit square of the upright image. The stored image's
// first row is at the top (y = 1) of its unit square, as PDF draws images.
std::array<double, 6> OrientationMatrix(int orientation) {
    // A matrix {a, b, c, d, e, f} sends (x, y) to (ax + cy + e, bx + dy + f). For 6 that is (y, 1
    // - x): the stored top left corner (0, 1) lands on (1, 1), the top right, which is a quarter
    // turn clockwise.
    switch (orientation) {
    case 2:
        return {-1, 0, 0, 1, 1, 0}; // mirrored left to right
    case 3:
        return {-1, 0, 0, -1, 1, 1}; // upside down
    case 4:
        return {1, 0, 0, -1, 0, 1}; // mirrored top to bottom
    case 5:
        return {0, -1, -1, 0, 1, 1}; // transposed
    case 6:
        return {0, -1, 1, 0, 0, 1}; // to be turned 90 degrees clockwise
    case 7:
        return {0, 1, 1, 0, 0, 0}; // transversed
    case 8:
        return {0, 1, -1, 0, 1, 0}; // to be turned 90 degrees anticlockwise
    default:
        return {1, 0, 0, 1, 0, 0};
    }
}

bool StandsOnItsSide(int orientation) {
    // These are the orientations whose matrices exchange x and y. Values outside 1 to 8 count as
    // upright here and get the identity matrix above, so the two functions agree.
    return orientation >= 5 && orientation <= 8;
}

std::string FormatNumber(double value) {
    // Enough digits for a hundredth of a pixel on the largest page; no exponent form.
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string s = text;
    // The four decimals guarantee a point in the text, so trimming stops there at the latest: 100
    // becomes "100." and then "100", not "1".
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') {
        s.pop_back();
    }
    // A tiny negative such as -0.00001 prints as "-0.0000" and is trimmed to "-0".
    return s == "-0" ? "0" : s;
}

// Places a box of `uprightWidth` x `uprightHeight` (any unit: only the ratio counts) on the page.
Placement PlaceUprightBox(const PageOptions& page, double uprightWidth, double uprightHeight,
                          int orientation) {
    const double areaLeft = page.marginLeft;
    const double areaBottom = page.marginBottom;
    const double areaWidth = double(page.pageWidth) - page.marginLeft - page.marginRight;
    const double areaHeight = double(page.pageHeight) - page.marginTop - page.marginBottom;

    // The smaller ratio keeps both sides inside the area. A 1000 x 700 box in a 500 x 700 area has
    // ratios 0.5 and 1, so it is drawn 500 x 350 at scale 100, with 175 points free above and
    // below.
    const double fit = std::min(areaWidth / uprightWidth, areaHeight / uprightHeight);
    const double scale = double(page.scalePercent) / 100.0;

    Placement placement;
    placement.width = uprightWidth * fit * scale;
    placement.height = uprightHeight * fit * scale;
    // If the scaled image is larger than the area, the difference is negative and the image
    // overhangs equally on both sides.
    placement.x = areaLeft + (areaWidth - placement.width) / 2;
    placement.y = areaBottom + (areaHeight - placement.height) / 2;
    placement.orientationMatrix = OrientationMatrix(orientation);
    return placement;
}

} // namespace

int NormalizedRotation(int degrees) {
    // The remainder keeps the sign of `degrees`, hence the added turn: -90 stays -90 and becomes
    // 270, while 450 gives 90, then 450, then 90 again.
    return ((degrees % 360) + 360) % 360;
}

std::optional<PageOptionProblem> CheckPageOptions(const PageOptions& page) {
    using Field = PageOptionField;
    const auto outside = [](float value, double low, double high) {
        // NaN compares false with both bounds, so it would pass without the isfinite test.
        return !std::isfinite(value) || value < low || value > high;
    };
    const auto problem = [](Field field, double low, double high, const std::string& what) {
        return PageOptionProblem{field, low, high,
                                 what + " must be from " + FormatNumber(low) + " to " +
                                     FormatNumber(high)};
    };
    if (!page.sizeFromImage) {
        if (outside(page.pageWidth, kMinPageSide, kMaxPageSide)) {
            return problem(Field::PageWidth, kMinPageSide, kMaxPageSide, "the page width");
        }
        if (outside(page.pageHeight, kMinPageSide, kMaxPageSide)) {
            return problem(Field::PageHeight, kMinPageSide, kMaxPageSide, "the page height");
        }
    }
    const std::tuple<float, Field, const char*> margins[] = {
        {page.marginLeft, Field::MarginLeft, "the left margin"},
        {page.marginTop, Field::MarginTop, "the top margin"},
        {page.marginRight, Field::MarginRight, "the right margin"},
        {page.marginBottom, Field::MarginBottom, "the bottom margin"},
    };
    for (const auto& [value, field, what] : margins) {
        if (outside(value, kMinMargin, kMaxMargin)) {
            return problem(field, kMinMargin, kMaxMargin, what);
        }
    }
    if (outside(page.scalePercent, kMinScalePercent, kMaxScalePercent)) {
        return problem(Field::Scale, kMinScalePercent, kMaxScalePercent, "the scale");
    }
    if (outside(page.opacityPercent, kMinOpacityPercent, kMaxOpacityPercent)) {
        return problem(Field::Opacity, kMinOpacityPercent, kMaxOpacityPercent, "the opacity");
    }
    // Negative values and values past a full turn are accepted, such as -90 or 450;
    // NormalizedRotation brings them into range.
    if (page.rotation % 90 != 0) {
        return PageOptionProblem{Field::Rotation, 0, 270,
                                 "the rotation must be a multiple of 90 degrees"};
    }
    // An image page is as large as the image plus the margins, up to the largest page. A page
    // that an orientation rule may turn must leave room both ways.
    double width = page.sizeFromImage ? kMaxPageSide : double(page.pageWidth);
    double height = page.sizeFromImage ? kMaxPageSide : double(page.pageHeight);
    if (page.orientation != PageOrientation::AsSet) {
        // With a 595 x 842 page and any rule but AsSet, both limits become 595, so top and bottom
        // margins of 600 together are refused although the unturned page would hold them.
        width = height = std::min(width, height);
    }
    // Equality is refused too: the area must be wider than 0, or the fit would be 0 and the image
    // would vanish.
    if (double(page.marginLeft) + page.marginRight >= width) {
        return PageOptionProblem{Field::MarginsAcross, 0, width,
                                 "the left and right margins leave no room for the image"};
    }
    if (double(page.marginTop) + page.marginBottom >= height) {
        return PageOptionProblem{Field::MarginsDown, 0, height,
                                 "the top and bottom margins leave no room for the image"};
    }
    return std::nullopt;
}

void ValidatePageOptions(const PageOptions& page) {
    if (const auto problem = CheckPageOptions(page)) {
        ThrowBadParameter(problem->reason);
    }
}

PagePlacement PlaceOnPage(const PageOptions& options, const PageImage& image) {
    ValidatePageOptions(options);
    // A zero side would become a divisor when the image is fitted.
    if (image.columns == 0 || image.rows == 0) {
        ThrowBadParameter("the image has no pixels");
    }
    const bool sideways = StandsOnItsSide(image.orientation);
    // 2550 pixels at 300 dpi make 612 points. A resolution that is zero, negative or not finite
    // counts as 72, one point per pixel.
    const auto points = [](uint32_t pixels, double dpi) {
        return pixels * 72.0 / (std::isfinite(dpi) && dpi > 0 ? dpi : 72.0);
    };
    // The image's upright size in points: what an image-sized page fits, and with it the
    // image's proportions where its two resolutions differ.
    const double imageWidth =
        sideways ? points(image.rows, image.yDpi) : points(image.columns, image.xDpi);
    // Each resolution stays with its stored axis when the sides are exchanged. An image of 3000 x
    // 2000 pixels at 300 dpi, standing on its side, is 480 points wide and 720 high.
    const double imageHeight =
        sideways ? points(image.columns, image.xDpi) : points(image.rows, image.yDpi);
    PagePlacement result;
    result.page = options;
    PageOptions& page = result.page;
    if (options.sizeFromImage) {
        const double marginsAcross = double(options.marginLeft) + options.marginRight;
        const double marginsDown = double(options.marginTop) + options.marginBottom;
        // The margins come off the limit first, so only the image shrinks. One factor for both
        // sides keeps the proportions, and the 1.0 prevents enlarging.
        const double reduce = std::min({1.0, (kMaxPageSide - marginsAcross) / imageWidth,
                                        (kMaxPageSide - marginsDown) / imageHeight});
        // A very small image still gets a page of the minimum side; the image is then fitted to
        // the larger area like any other.
        page.pageWidth = float(std::max(kMinPageSide, imageWidth * reduce + marginsAcross));
        page.pageHeight = float(std::max(kMinPageSide, imageHeight * reduce + marginsDown));
    }
    // These are pixel counts, without the resolution. They decide the Auto rule and the
    // proportions on a page of set size.
    const double uprightWidth = sideways ? image.rows : image.columns;
    const double uprightHeight = sideways ? image.columns : image.rows;
    // Both comparisons are strict, so a square page is neither wide nor tall and is not turned.
    const bool wide = page.pageWidth > page.pageHeight;
    const bool tall = page.pageHeight > page.pageWidth;
    bool turn = false;
    switch (options.orientation) {
    case PageOrientation::AsSet:
        break;
    case PageOrientation::Portrait:
        turn = wide;
        break;
    case PageOrientation::Landscape:
        turn = tall;
        break;
    case PageOrientation::Auto:
        // A square image leaves the page as set. An image stored 4000 x 3000 with orientation 6 is
        // upright at 3000 x 4000, so it turns an 842 x 595 page to 595 x 842.
        turn = (uprightWidth > uprightHeight && tall) || (uprightHeight > uprightWidth && wide);
        break;
    }
    // A page made to the image's size is turned only where the turned page still leaves room
    // inside the margins.
    const bool roomWhenTurned =
        double(page.pageHeight) > double(page.marginLeft) + page.marginRight &&
        double(page.pageWidth) > double(page.marginTop) + page.marginBottom;
    if (turn && roomWhenTurned) {
        // Only the sides change places; each margin stays with the edge it is named for.
        std::swap(page.pageWidth, page.pageHeight);
    }
    // Clearing both settings makes the page final: the next check tests its real sides, and
    // passing it through PlaceOnPage again would not resize or turn it.
    page.sizeFromImage = false;
    page.orientation = PageOrientation::AsSet;
    ValidatePageOptions(page);
    // The two differ when the resolutions do. 1000 x 500 pixels at 200 x 100 dpi are 360 x 360
    // points: square on an image-sized page, but 2 to 1 on a page of set size.
    result.image = options.sizeFromImage
                       ? PlaceUprightBox(page, imageWidth, imageHeight, image.orientation)
                       : PlaceUprightBox(page, uprightWidth, uprightHeight, image.orientation);
    return result;
}

Placement PlaceImage(const PageOptions& page, uint32_t columns, uint32_t rows, int orientation) {
    // The page's width and height are used as they stand; sizeFromImage and the orientation rule
    // are not applied here.
    ValidatePageOptions(page);
    if (columns == 0 || rows == 0) {
        ThrowBadParameter("the image has no pixels");
    }
    const bool sideways = StandsOnItsSide(orientation);
    return PlaceUprightBox(page, sideways ? rows : columns, sideways ? columns : rows, orientation);
}

StoredSpan StoredSpanOnPage(const PageOptions& options, const PageImage& image) {
    const Placement placement = PlaceOnPage(options, image).image;
    // On its side, a stored row runs up or down the page, so its length is the placed height.
    if (StandsOnItsSide(image.orientation)) {
        return {placement.height, placement.width};
    }
    return {placement.width, placement.height};
}

std::string PageContent(const PageOptions& page, const Placement& placement,
                        const std::string& imageName, const std::string& graphicsStateName) {
    // The closing Q restores the state saved here, so the clip and the matrices end with this
    // image. The clip is set before any cm, while coordinates are still those of the page.
    std::string content = "q\n";
    content +=
        "0 0 " + FormatNumber(page.pageWidth) + " " + FormatNumber(page.pageHeight) + " re W n\n";
    if (!graphicsStateName.empty()) {
        content += "/" + graphicsStateName + " gs\n";
    }
    content += FormatNumber(placement.width) + " 0 0 " + FormatNumber(placement.height) + " " +
               FormatNumber(placement.x) + " " + FormatNumber(placement.y) + " cm\n";
    const auto& m = placement.orientationMatrix;
    // PDF applies the cm written last to the image first, so the unit square is oriented before
    // the matrix above scales and moves it. The identity is left out because it changes nothing.
    if (m != std::array<double, 6>{1, 0, 0, 1, 0, 0}) {
        for (double v : m) {
            content += FormatNumber(v) + " ";
        }
        content += "cm\n";
    }
    content += "/" + imageName + " Do\nQ\n";
    return content;
}

} // namespace nimbra::pdf
