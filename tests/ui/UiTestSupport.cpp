#include "UiTestSupport.h"

#include "ControlUI.h"
#include "SkinResources.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace nimbra::test {
namespace {

// One QApplication (offscreen platform) for every test of the program.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A program may have chosen offscreen screens of its own (offscreen:configfile=...).
        if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(u"offscreen:")) {
            // Has to come before the QApplication is constructed, which is when Qt picks its
            // platform plugin.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        // If an application already exists, app_ stays null and TearDown deletes nothing, leaving
        // that one to its owner.
        if (QApplication::instance() == nullptr) {
            app_ = new QApplication(argc, argv);
        }
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// GoogleTest takes ownership of the environment and deletes it; the variable exists only to run
// the registration before main.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QString DemoSkinFolder() {
    return QFileInfo(QStringLiteral(NIMBRA_DEMO_SKIN)).absolutePath();
}

QString DemoSkinName() {
    return QFileInfo(QStringLiteral(NIMBRA_DEMO_SKIN)).fileName();
}

void UseDemoSkin() {
    ui::SetResourcePath(DemoSkinFolder());
    ui::SetResourceZip(DemoSkinName(), true);
}

void DemoSkinWindowTest::SetUp() {
    UseDemoSkin();
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    manager_ = std::make_unique<ui::CPaintManagerUI>();
    manager_->Init(window_.get());
}

void DemoSkinWindowTest::TearDown() {
    manager_.reset();
    window_.reset();
    ui::ClearResourceZip();
}

void NotificationRecorder::OnNotification(ui::Notification& msg) {
    // The name is copied now, while the sender is alive; the stored pointer may outlive the
    // control, so compare it rather than follow it later.
    entries.push_back({msg.type, msg.sender != nullptr ? msg.sender->GetName() : QString(),
                       msg.sender, msg.mousePoint, msg.wParam, msg.lParam});
}

int NotificationRecorder::Count(const QString& type, const QString& sender) const {
    int count = 0;
    for (const Entry& e : entries) {
        // An empty sender matches every entry, so notifications without a sender can't be counted
        // on their own.
        if (e.type == type && (sender.isEmpty() || e.sender == sender)) {
            ++count;
        }
    }
    return count;
}

std::vector<NotificationRecorder::Entry> NotificationRecorder::OfType(const QString& type) const {
    std::vector<Entry> found;
    for (const Entry& e : entries) {
        if (e.type == type) {
            found.push_back(e);
        }
    }
    return found;
}

namespace {

// The middle row of the band along the left edge where a focus ring goes (4 pixels wide).
std::vector<QRgb> LeftEdgeBand(QWidget* button) {
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // grab() returns device pixels: at a ratio of 2 the 4 pixel band is 8 image pixels wide.
    const int scale = qRound(image.devicePixelRatio());
    std::vector<QRgb> band;
    for (int x = 0; x < 4 * scale; ++x) {
        band.push_back(image.pixel(x, image.height() / 2));
    }
    return band;
}

bool Differ(QRgb a, QRgb b) {
    // The three channel differences are summed, so 40 in each (120) still counts as equal and 41
    // in each (123) as different. This keeps slight shading changes from passing as a ring.
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) > 120;
}

} // namespace

bool DrawsFocusRing(QWidget* button) {
    button->clearFocus();
    const std::vector<QRgb> without = LeftEdgeBand(button);
    // Focus by Tab, because styles may draw the ring for keyboard focus only.
    button->setFocus(Qt::TabFocusReason);
    // Read before the final clearFocus(). In a window that isn't active this is false, and so is
    // the result, whatever was painted.
    const bool focused = button->hasFocus();
    const std::vector<QRgb> with = LeftEdgeBand(button);
    button->clearFocus();
    int changed = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        changed += Differ(with[i], without[i]) ? 1 : 0;
    }
    return focused && changed >= 1;
}

} // namespace nimbra::test
