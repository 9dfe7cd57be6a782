#include "ImagelittleUI.h"

#include "DialogBuilder.h"

namespace nimbra::app {

ImagelittleUI::ImagelittleUI() {
    ui::CDialogBuilder builder;
    ui::CControlUI* root = builder.Create(QStringLiteral("imagelittle.xml"));
    if (root == nullptr || !Add(root)) {
        delete root;
        RemoveAll();
    }
}

} // namespace nimbra::app
