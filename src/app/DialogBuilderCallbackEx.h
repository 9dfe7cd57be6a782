#pragma once

#include "Notification.h"

namespace nimbra::app {

// The custom controls of the main window's skin: "imagelittle" (letter case counts) gives an
// ImagelittleUI; every other class name gives no control.
class CDialogBuilderCallbackEx : public ui::IDialogBuilderCallback {
public:
    ui::CControlUI* CreateCustomControl(const QString& className) override;
};

} // namespace nimbra::app
