// Buttons on a screen scaled to 200 %. This program runs with QT_SCALE_FACTOR=2, set before its
// QApplication is made.

#include "ButtonUI.h"
#include "SkinResources.h"
#include "UiTestSupport.h"

#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace nimbra::ui {
namespace {

[[maybe_unused]] const bool scaled = qputenv("QT_SCALE_FACTOR", "2");

bool IsIconRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
}

// An SVG icon is drawn at device resolution: stripes half a pixel wide come out as whole device
// pixels of pure colour, not as the blur of a small picture scaled up.
TEST(ButtonIconScaled, SvgIconIsSharpAtTwiceTheScale) {
    test::UseDemoSkin();
    const struct {
        const char* look;
        std::vector<std::pair<const char*, const char*>> attributes;
    } cases[] = {
        {"platform", {{"icon", "images/icon_stripes.svg"}}},
        {"colour", {{"icon", "images/icon_stripes.svg"}, {"bkcolor", "#FFFFFFFF"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look);
        CButtonUI button;
        for (const auto& [name, value] : c.attributes) {
            button.SetAttribute(QString::fromLatin1(name), QString::fromLatin1(value));
        }
        button.GetWidget()->resize(40, 32);
        const QImage image =
            button.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(80, 64)) << "not scaled";
        const int row = image.height() / 2;
        int red = 0;
        int blended = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, row);
            if (IsIconRed(pixel)) {
                ++red;
            } else if (qRed(pixel) > qGreen(pixel) + 40) {
                ++blended;
            }
        }
        EXPECT_EQ(red, 16);
        EXPECT_EQ(blended, 0);
    }
    ClearResourceZip();
}

TEST(ButtonFocusScaled, AFocusedButtonDrawsItsRingAtTwiceTheScale) {
    test::UseDemoSkin();
    CButtonUI button;
    button.SetAttribute(QStringLiteral("bkcolor"), QStringLiteral("#FFFFFFFF"));
    button.SetAttribute(QStringLiteral("borderround"), QStringLiteral("12,12"));
    button.SetText(QStringLiteral("Convert"));
    button.GetWidget()->resize(120, 32);
    button.GetWidget()->show();
    button.GetWidget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(button.GetWidget()));
    EXPECT_TRUE(test::DrawsFocusRing(button.GetWidget()));
    ClearResourceZip();
}

} // namespace
} // namespace nimbra::ui
