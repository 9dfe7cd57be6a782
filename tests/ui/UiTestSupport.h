#pragma once

#include "Notification.h"
#include "PaintManagerUI.h"

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace nimbra::test {

// Folder and file name of the demo skin archive that the build packs for these tests.
QString DemoSkinFolder();
QString DemoSkinName();
// Selects the demo archive as the skin source.
void UseDemoSkin();

// A frameless window with its paint manager, on the demo skin. The archive is forgotten after
// each test so that the next one starts with none selected; the manager goes before the window
// it paints on.
class DemoSkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<QWidget> window_;
    std::unique_ptr<ui::CPaintManagerUI> manager_;
};

// Whether `button`, shown in the active window, draws a focus ring when it takes the focus: a
// device pixel of the band along its left edge changes clearly.
bool DrawsFocusRing(QWidget* button);

// Records every notification it is told of.
class NotificationRecorder : public ui::INotifyUI {
public:
    struct Entry {
        QString type;
        QString sender;
        ui::CControlUI* senderControl;
        QPoint mousePoint;
        quintptr wParam;
        qintptr lParam;
    };
    void OnNotification(ui::Notification& msg) override;
    // How many notifications of `type` (from `sender`, when given) were recorded.
    int Count(const QString& type, const QString& sender = {}) const;
    std::vector<Entry> OfType(const QString& type) const;
    std::vector<Entry> entries;
};

} // namespace nimbra::test
