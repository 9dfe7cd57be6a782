#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace nimbra::dialogs {

// Where a popup menu of `size` opened at `anchor` goes, given the work area of the screen that
// holds it: at the anchor, moved up so that its bottom meets the work area's bottom when it would
// reach below it, and left so that its right edge meets the work area's right edge when it would
// reach beyond it. A menu as tall (or wide) as the work area or more starts at the screen
// coordinate 0 instead. A menu starting above or left of the work area is not moved.
QPoint AdjustMenuPosition(const QPoint& anchor, const QSize& size, const QRect& workArea);

} // namespace nimbra::dialogs
