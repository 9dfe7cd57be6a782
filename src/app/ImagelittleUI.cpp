/*
 * Builds the tree of a skin file inside the container's constructor, with a local callback that
 * supplies the one custom control.
 */
#include "ImagelittleUI.h"

#include "DialogBuilder.h"
#include "Notification.h"
#include "PagePreviewUI.h"

namespace nimbra::app {

namespace {

// The one custom control of "imagelittle.xml": the page preview.
class PreviewControls : public ui::IDialogBuilderCallback {
public:
    ui::CControlUI* CreateCustomControl(const QString& className) override {
        if (className == QLatin1String("PagePreview")) {
            return new dialogs::PagePreviewUI();
        }
        return nullptr;
    }
};

} // namespace

ImagelittleUI::ImagelittleUI() {
    ui::CDialogBuilder builder;
    PreviewControls controls;
    ui::CControlUI* root = builder.Create(QStringLiteral("imagelittle.xml"), &controls);
    // Add can refuse the tree, which is then deleted here; after a failed build root is null and
    // delete does nothing.
    if (root == nullptr || !Add(root)) {
        delete root;
        RemoveAll();
    }
}

} // namespace nimbra::app
