/*
 * Works out the geometry of frameless windows without touching a window. One half sorts a client
 * point into sizing border, caption or client area by rules that differ between dialogs and the
 * main window, and turns a sizing code into Qt edges. The other half builds window outlines from
 * pixel rows, with a rounded rectangle as the common piece, and can strip the edge pixels off an
 * outline.
 */
#include "FrameGeometry.h"

#include <cmath>

namespace nimbra::ui {

HitTestRules DialogHitRules() {
    return {true, {QStringLiteral("ButtonUI"), QStringLiteral("OptionUI")}, Qt::CaseInsensitive};
}

HitTestRules MainWindowHitRules() {
    return {false,
            {QStringLiteral("ButtonUI"), QStringLiteral("OptionUI"), QStringLiteral("TextUI")},
            Qt::CaseSensitive};
}

HitCode HitTest(const HitTestInput& in, const HitTestRules& rules) {
    const int left = 0;
    const int top = 0;
    const int right = in.clientSize.width();
    const int bottom = in.clientSize.height();
    const int x = in.point.x();
    const int y = in.point.y();
    const QMargins& box = in.sizeBox;

    // Borders win over the caption, and corners are tried before plain edges. In a client area of
    // 800 x 600 with a box of 4 on all sides, (2, 2) is TopLeft, (2, 300) is Left and (797, 300)
    // is Right.
    if (rules.sizingBorders && !in.maximized) {
        if (y < top + box.top()) {
            if (x < left + box.left()) {
                return HitCode::TopLeft;
            }
            if (x > right - box.right()) {
                return HitCode::TopRight;
            }
            return HitCode::Top;
        }
        if (y > bottom - box.bottom()) {
            if (x < left + box.left()) {
                return HitCode::BottomLeft;
            }
            if (x > right - box.right()) {
                return HitCode::BottomRight;
            }
            return HitCode::Bottom;
        }
        if (x < left + box.left()) {
            return HitCode::Left;
        }
        if (x > right - box.right()) {
            return HitCode::Right;
        }
    }

    const QRect& caption = in.captionRect;
    // The right inset is left() + width(), not QRect::right(), which is one less. A caption
    // rectangle at (10, 0) of size 20 x 32 in a client width of 800 covers x from 10 to 769 and y
    // from 0 to 31.
    const bool inCaption = x >= left + caption.left() &&
                           x < right - (caption.left() + caption.width()) && y >= caption.top() &&
                           y < caption.top() + caption.height();
    // Without a control under the point the answer is Client, even inside the caption strip.
    if (inCaption && in.controlClass &&
        !rules.clientClasses.contains(*in.controlClass, rules.classCase)) {
        return HitCode::Caption;
    }
    return HitCode::Client;
}

Qt::Edges EdgesOf(HitCode code) {
    switch (code) {
    case HitCode::Left:
        return Qt::LeftEdge;
    case HitCode::Right:
        return Qt::RightEdge;
    case HitCode::Top:
        return Qt::TopEdge;
    case HitCode::Bottom:
        return Qt::BottomEdge;
    case HitCode::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitCode::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitCode::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitCode::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

namespace {

// The pixel rows of a rounded rectangle from (0, 0) to (right, bottom), exclusive, with a
// corner ellipse of cx by cy. A pixel of a corner row belongs to the region when the outer edge
// of its row still meets the ellipse at the pixel, so the corner pixels themselves stay outside.
QRegion RoundedRectRegion(int right, int bottom, int cx, int cy) {
    QRegion region;
    if (right <= 0 || bottom <= 0) {
        return region;
    }
    // Capping the ellipse at the rectangle's size keeps opposite corners from overlapping.
    const double rx = qMin(cx, right) / 2.0;
    const double ry = qMin(cy, bottom) / 2.0;
    if (rx <= 0 || ry <= 0) {
        return QRegion(0, 0, right, bottom);
    }
    const int cornerRows = static_cast<int>(std::ceil(ry));
    if (bottom - 2 * cornerRows > 0) {
        region += QRect(0, cornerRows, right, bottom - 2 * cornerRows);
    }
    for (int y = 0; y < bottom; ++y) {
        // With bottom 101 and ry 5, the block above covers rows 5 to 95, so the loop jumps from 5
        // to 96.
        if (y == cornerRows && bottom - cornerRows > y) {
            y = bottom - cornerRows; // past the straight middle part
        }
        // Distance from the ellipse's centre line to the outer edge of the row: its top edge in
        // the upper corners, its bottom edge in the lower ones.
        double dy = 0;
        if (y < ry) {
            dy = ry - y;
        } else if (y + 1 > bottom - ry) {
            dy = (y + 1) - (bottom - ry);
        }
        const double t = 1.0 - (dy * dy) / (ry * ry);
        const double reach = t > 0 ? rx * std::sqrt(t) : 0.0;
        // With both radii 5, row 0 has dy 5 and inset 5, row 1 has dy 4, reach 3 and inset 2. The
        // tiny subtraction stops a rounding error from lifting an exact 2 to 3.
        const int inset = static_cast<int>(std::ceil(rx - reach - 1e-9));
        if (right - 2 * inset > 0) {
            region += QRect(inset, y, right - 2 * inset, 1);
        }
    }
    return region;
}

} // namespace

std::optional<QRegion> RoundedOutline(QSize windowSize, QSize corner, bool minimized) {
    // Only a corner of 0 x 0 counts as none; 10 x 0 goes on and yields a plain rectangle.
    if (minimized || (corner.width() == 0 && corner.height() == 0)) {
        return std::nullopt;
    }
    return RoundedRectRegion(windowSize.width() + 1, windowSize.height() + 1, corner.width(),
                             corner.height());
}

std::optional<QRegion> TopRoundedOutline(QSize windowSize, QSize corner, bool minimized) {
    if (minimized || (corner.width() == 0 && corner.height() == 0)) {
        return std::nullopt;
    }
    const int w = windowSize.width();
    const int h = windowSize.height();
    const int cx = corner.width();
    // For a window of 100 x 50 and a corner of 10 x 10 this block fills rows 10 to 50, and the
    // rounded piece spans rows 0 to 40. The block covers the piece's lower corners, so only the
    // top ones stay round.
    QRegion region(QRect(QPoint(0, cx), QPoint(w, h))); // (0, cx) to (w + 1, h + 1)
    region += RoundedRectRegion(w + 1, h + 1 - cx, cx, corner.height());
    return region;
}

QRegion InnerRegion(const QRegion& outline) {
    // A pixel survives only if it is also in the four copies shifted by one, so a 101 x 51
    // rectangle shrinks to 99 x 49.
    return outline & outline.translated(1, 0) & outline.translated(-1, 0) &
           outline.translated(0, 1) & outline.translated(0, -1);
}

} // namespace nimbra::ui
