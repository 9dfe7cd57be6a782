// The main window on a small screen scaled to 200 %: 1600 x 1000 pixels, so 800 x 500 at the
// scale. This program runs with QT_SCALE_FACTOR=2 and that screen, both set before its
// QApplication is made.

#include "MainWindowFixture.h"

#include <QScreen>

namespace nimbra::app::test {
namespace {

[[maybe_unused]] const bool scaled =
    qputenv("QT_SCALE_FACTOR", "2") &&
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NIMBRA_SMALL_SCREEN);

TEST(MainWindowScaledTest, TheWindowFitsTheScreenInEveryLanguage) {
    ScriptedDesktop desktop;
    for (const Language language : {Language::Chinese, Language::English, Language::Japanese}) {
        SCOPED_TRACE(language);
        ui::SetResourcePath(QStringLiteral(NIMBRA_SKIN_DIR));
        ui::SetResourceZip(SkinArchiveName(language), true);
        CNimbra window(desktop);
        ShowMainWindow(window, language);
        QApplication::processEvents();
        QWidget* widget = window.GetHWND();
        const QRect available = widget->screen()->availableGeometry();
        ASSERT_EQ(available.size(), QSize(800, 500));
        EXPECT_TRUE(available.contains(widget->frameGeometry()))
            << widget->frameGeometry().x() << "," << widget->frameGeometry().y() << " "
            << widget->frameGeometry().width() << "x" << widget->frameGeometry().height();
        EXPECT_GE(widget->width(), widget->minimumWidth());
        EXPECT_GE(widget->height(), widget->minimumHeight());
        // Everything is laid out inside the smaller window: Convert is on screen.
        QWidget* convert =
            window.GetPaintManager().FindControl(QStringLiteral("btnStart"))->GetWidget();
        const QRect convertOnScreen(convert->mapToGlobal(QPoint(0, 0)), convert->size());
        EXPECT_TRUE(available.contains(convertOnScreen));
        window.Close(1);
        QApplication::processEvents();
    }
}

} // namespace
} // namespace nimbra::app::test
