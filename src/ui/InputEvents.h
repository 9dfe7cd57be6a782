#pragma once

#include <QEvent>

namespace nimbra::ui {

// True for events by which the user acts on a widget: mouse, wheel, keys, touch, tablet,
// context menu, input method and drag and drop. Deaf controls and disabled windows swallow exactly
// these.
bool IsUserInputEvent(QEvent::Type type);

} // namespace nimbra::ui
