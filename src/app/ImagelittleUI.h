#pragma once

#include "ContainerUI.h"

namespace nimbra::app {

// A container holding the control tree of the skin file "imagelittle.xml", built when the
// container is made; empty when that file cannot be built. The file may use the control
// "PagePreview" (dialogs::PagePreviewUI), which the main window finds by the name it gives it.
class ImagelittleUI : public ui::CContainerUI {
public:
    ImagelittleUI();
};

} // namespace nimbra::app
