#pragma once

#include <QEvent>

class QKeyEvent;

namespace nimbra::ui {

// True for events by which the user acts on a widget: mouse, wheel, keys, touch, tablet,
// context menu, input method and drag and drop. Deaf controls and disabled windows swallow exactly
// these.
bool IsUserInputEvent(QEvent::Type type);

// True for the keys that open a context menu: the Menu key and Shift+F10.
bool IsContextMenuKey(const QKeyEvent& key);

} // namespace nimbra::ui
