#include "MenuPosition.h"

namespace nimbra::dialogs {

QPoint AdjustMenuPosition(const QPoint& anchor, const QSize& size, const QRect& workArea) {
    int left = anchor.x();
    int top = anchor.y();
    // Right and bottom edges are exclusive, as the work area's own are.
    const int workRight = workArea.x() + workArea.width();
    const int workBottom = workArea.y() + workArea.height();
    if (top + size.height() > workBottom) {
        top = size.height() >= workArea.height() ? 0 : workBottom - size.height();
    }
    if (left + size.width() > workRight) {
        left = size.width() >= workArea.width() ? 0 : workRight - size.width();
    }
    return {left, top};
}

} // namespace nimbra::dialogs
