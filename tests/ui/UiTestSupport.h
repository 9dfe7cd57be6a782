#pragma once

#include "Notification.h"

#include <QString>
#include <vector>

class QWidget;

namespace nimbra::test {

// Folder and file name of the demo skin archive that the build packs for these tests.
QString DemoSkinFolder();
QString DemoSkinName();
// Selects the demo archive as the skin source.
void UseDemoSkin();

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
