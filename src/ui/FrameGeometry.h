#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QStringList>
#include <optional>

namespace nimbra::ui {

// Where a point of a frameless window lies, with the codes of the Windows hit test.
enum class HitCode {
    Client = 1,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

// How a window answers the hit test: whether it has sizing borders, and which control classes
// keep a caption point for themselves.
struct HitTestRules {
    bool sizingBorders = true;
    QStringList clientClasses;
    Qt::CaseSensitivity classCase = Qt::CaseInsensitive;
};

// Dialogs: sizing borders when not maximised; buttons and options keep caption points.
HitTestRules DialogHitRules();
// The main window: no sizing borders at all; buttons, options and texts keep caption points
// (class names compared with regard to case).
HitTestRules MainWindowHitRules();

struct HitTestInput {
    QSize clientSize;  // the client rectangle is (0, 0) to (width, height)
    QPoint point;      // client coordinates
    QMargins sizeBox;  // sizing border widths
    QRect captionRect; // left/right: insets from the client edges; top/bottom: from the top
    bool maximized = false;
    // The class name of the control under the point; nothing when there is none.
    std::optional<QString> controlClass;
};

HitCode HitTest(const HitTestInput& input, const HitTestRules& rules);

// Qt's edges for a sizing code; none for Client and Caption.
Qt::Edges EdgesOf(HitCode code);

// The rounded rectangle from (0, 0) to (width + 1, height + 1) with a corner ellipse of `corner`
// (width and height of the ellipse). Nothing when the window is minimised or the corner is
// 0 x 0: the window keeps the outline it has.
std::optional<QRegion> RoundedOutline(QSize windowSize, QSize corner, bool minimized);
// The main window's outline: rounded top corners, square bottom corners.
std::optional<QRegion> TopRoundedOutline(QSize windowSize, QSize corner, bool minimized);

// The pixels of `outline` whose four neighbours all lie in it too: `outline` without its edge.
QRegion InnerRegion(const QRegion& outline);

} // namespace nimbra::ui
