#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace nimbra::pdf {

// The limits of every page option, shared by whatever takes the options from a user (the page
// settings dialog, the command line) and by the conversion, which refuses what lies outside
// them (CheckPageOptions in Placement.h). Lengths in points (1/72 inch).
inline constexpr double kMinPageSide = 1;
inline constexpr double kMaxPageSide = 10000;
inline constexpr double kMinMargin = 0;
inline constexpr double kMaxMargin = kMaxPageSide;
inline constexpr double kMinScalePercent = 1;
inline constexpr double kMaxScalePercent = 500;
inline constexpr double kMinOpacityPercent = 0;
inline constexpr double kMaxOpacityPercent = 100;

// A named page size. `name` is how the command line and the settings file spell it; the sizes
// are the portrait width and height in points as they are stored ("595" x "842" for A4). The
// preset "image" has no size of its own: each page takes the size of its image.
struct PagePreset {
    std::string_view name;
    int width = 0;
    int height = 0;

    bool sizeFromImage() const { return width == 0; }
};

// A4 and ISO B5 in the points the settings file has always stored, then US Letter and Legal, A3
// and A5, and "the page is the image".
inline constexpr std::array<PagePreset, 7> kPagePresets{{
    {"a4", 595, 842},
    {"b5", 499, 709},
    {"letter", 612, 792},
    {"legal", 612, 1008},
    {"a3", 842, 1191},
    {"a5", 420, 595},
    {"image", 0, 0},
}};

// The preset named `name` (exact spelling, lower case), if there is one.
constexpr std::optional<PagePreset> FindPagePreset(std::string_view name) {
    for (const PagePreset& preset : kPagePresets) {
        if (preset.name == name) {
            return preset;
        }
    }
    return std::nullopt;
}

// How each page is turned before its image is placed.
enum class PageOrientation {
    AsSet,     // the width and height as they are given
    Portrait,  // the shorter side across
    Landscape, // the longer side across
    Auto,      // follows the image as it stands upright: landscape for a wide image, portrait
               // for a tall one, as set for a square one
};

// The orientation rules as the command line and the settings file spell them.
inline constexpr std::array<std::pair<std::string_view, PageOrientation>, 4> kPageOrientationNames{{
    {"as-set", PageOrientation::AsSet},
    {"portrait", PageOrientation::Portrait},
    {"landscape", PageOrientation::Landscape},
    {"auto", PageOrientation::Auto},
}};

constexpr std::optional<PageOrientation> FindPageOrientation(std::string_view name) {
    for (const auto& [spelling, orientation] : kPageOrientationNames) {
        if (spelling == name) {
            return orientation;
        }
    }
    return std::nullopt;
}

constexpr std::string_view PageOrientationName(PageOrientation orientation) {
    for (const auto& [spelling, value] : kPageOrientationNames) {
        if (value == orientation) {
            return spelling;
        }
    }
    return kPageOrientationNames[0].first;
}

} // namespace nimbra::pdf
