/*
 * Makes the control behind a custom class name in a skin, or returns null for an unknown name.
 */
#include "DialogBuilderCallbackEx.h"

#include "ImagelittleUI.h"

namespace nimbra::app {

ui::CControlUI* CDialogBuilderCallbackEx::CreateCustomControl(const QString& className) {
    if (className == QLatin1String("imagelittle")) {
        return new ImagelittleUI();
    }
    return nullptr;
}

} // namespace nimbra::app
