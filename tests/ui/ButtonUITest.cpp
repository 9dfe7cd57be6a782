/*
 * Checks how a button places its icon and text, and which name it gives to assistive technology.
 * The drawing tests build a button from skin attributes, grab it into an image and find the icon
 * and the text again by colour, so they measure painted pixels rather than layout values. The
 * sizes are in image pixels, so they hold at a scale factor of 1. The naming test asks Qt's
 * accessibility interface instead of looking at pixels.
 */
#include "ButtonUI.h"

#include "EditUI.h"
#include "SkinResources.h"
#include "UiTestSupport.h"

#include <QAccessible>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace nimbra::ui {
namespace {

// The demo skin has to be in place before a button is made, because the icon paths in the
// attributes are looked up in it.
class ButtonIcon : public ::testing::Test {
protected:
    void SetUp() override { test::UseDemoSkin(); }
    void TearDown() override { ClearResourceZip(); }

    // A button built from skin attributes, sized `size`.
    std::unique_ptr<CButtonUI>
    MakeButton(const std::vector<std::pair<const char*, const char*>>& attributes,
               QSize size = {40, 32}) {
        auto button = std::make_unique<CButtonUI>();
        for (const auto& [name, value] : attributes) {
            // Attributes are applied in list order, which the naming test relies on. A refused
            // attribute is reported by name but does not stop the test, since a gtest ASSERT
            // cannot be used in a function that returns a value.
            EXPECT_TRUE(button->SetAttribute(QString::fromLatin1(name), QString::fromUtf8(value)))
                << name;
        }
        button->GetWidget()->resize(size);
        return button;
    }
};

// Tight limits keep blended edge pixels out: half pure red and half white is 255, 128, 128 and
// fails on green. The blue background #2563EB fails on red, which is 37.
bool IsIconRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// Needs a red value below 100 where IsIconRed needs one above 200, so no pixel counts as both icon
// and text.
bool IsTextDark(QRgb pixel) {
    return qRed(pixel) < 100 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

// The smallest rectangle holding every pixel that `match` accepts; null when none does.
template <class Match> QRect BoundsOf(const QImage& image, Match match) {
    // A default QRect is null, and uniting a null rectangle with another gives the other one, so
    // the first match sets the bounds without a special case.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixel(x, y))) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// grab() paints the widget without showing it on screen. The fixed format gives the colour checks
// plain RGB values.
QImage Grab(CButtonUI& button) {
    return button.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(ButtonIcon, IconWithoutTextIsDrawnInTheMiddleOfTheButton) {
    const struct {
        const char* look;
        std::vector<std::pair<const char*, const char*>> attributes;
    } cases[] = {
        {"platform", {{"icon", "images/icon_red.svg"}}},
        {"colour", {{"icon", "images/icon_red.svg"}, {"bkcolor", "#FFFFFFFF"}}},
        {"hot image only", {{"icon", "images/icon_red.svg"}, {"hotimage", "images/check.svg"}}},
        {"wide, rounded",
         {{"icon", "images/icon_red.svg"}, {"bkcolor", "#FF2563EB"}, {"borderround", "8,8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        const auto button = MakeButton(c.attributes, {64, 32});
        const QImage image = Grab(*button);
        const QRect icon = BoundsOf(image, IsIconRed);
        ASSERT_FALSE(icon.isNull()) << "no icon drawn";
        EXPECT_EQ(icon.size(), QSize(16, 16));
        // QRect::right() is the last column inside the rectangle, hence the - 1. In an image 64
        // wide, a centred icon covers columns 24 to 39 and leaves 24 on the left and 64 - 1 - 39 =
        // 24 on the right. A difference of one pixel allows for rounding.
        EXPECT_LE(qAbs(icon.left() - (image.width() - 1 - icon.right())), 1);
        EXPECT_LE(qAbs(icon.top() - (image.height() - 1 - icon.bottom())), 1);
    }
}

TEST_F(ButtonIcon, IconAndCentredTextAreCentredTogetherIconFirst) {
    const auto button = MakeButton({{"icon", "images/icon_red.svg"},
                                    {"text", "Go on"},
                                    {"bkcolor", "#FFFFFFFF"},
                                    {"textcolor", "#FF000000"},
                                    {"align", "center"}},
                                   {160, 32});
    const QImage image = Grab(*button);
    const QRect icon = BoundsOf(image, IsIconRed);
    const QRect text = BoundsOf(image, IsTextDark);
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(text.isNull());
    // The icon's last column must lie before the first dark column of text, which proves both the
    // order and that they do not overlap.
    EXPECT_LT(icon.right(), text.left());
    // The pair has as much room on its left as on its right (text ink may start a pixel late).
    EXPECT_LE(qAbs(icon.left() - (image.width() - 1 - text.right())), 3);
}

// What a screen reader reads as the control's name.
QString AccessibleName(CControlUI& control) {
    // A widget without an accessible interface gives an empty name, so the comparison fails
    // instead of the test crashing.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control.GetWidget());
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Text and tooltip are set in both orders, because the name must not depend on which came last.
// The last case sets a text and then empties it, after which the tooltip has to become the name
// again.
TEST_F(ButtonIcon, ControlWithoutTextIsNamedByItsTooltip) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* name;
    } cases[] = {
        {"icon button", {{"icon", "images/icon_red.svg"}, {"tooltip", "Close"}}, "Close"},
        {"tooltip first", {{"tooltip", "Close"}, {"icon", "images/icon_red.svg"}}, "Close"},
        {"text wins", {{"tooltip", "Choose a folder"}, {"text", "Browse"}}, "Browse"},
        {"text first", {{"text", "Browse"}, {"tooltip", "Choose a folder"}}, "Browse"},
        {"text removed", {{"tooltip", "Close"}, {"text", "Browse"}, {"text", ""}}, "Close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto button = MakeButton(c.attributes);
        EXPECT_EQ(AccessibleName(*button), QString::fromUtf8(c.name));
    }
    // The same rule holds for an edit field, here with the tooltip set directly rather than
    // through an attribute.
    CEditUI edit;
    edit.SetToolTip(QStringLiteral("Output file name"));
    EXPECT_EQ(AccessibleName(edit), QStringLiteral("Output file name"));
}

} // namespace
} // namespace nimbra::ui
