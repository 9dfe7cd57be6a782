#pragma once

#include "ContainerUI.h"

namespace nimbra::app {

// A container holding the control tree of the skin file "imagelittle.xml", built when the
// container is made; empty when that file cannot be built.
class ImagelittleUI : public ui::CContainerUI {
public:
    ImagelittleUI();
};

} // namespace nimbra::app
