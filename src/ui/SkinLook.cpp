/*
 * Turns a SkinLook into pixels or into a Qt style sheet. Controls drawn by the skin use the paint
 * functions, which save and restore the painter, so pens, brushes and hints do not leak to the
 * caller. StyleSheetFor serves standard widgets and carries over the colours and border, not the
 * image, alignment or font. In both ways an unset optional means that the part is left out.
 */
#include "SkinLook.h"

#include "SkinValues.h"

#include <QPainter>
#include <QPainterPath>

namespace nimbra::ui {
// Alpha is written on the scale 0 to 255: 0x80FF0000 becomes rgba(255,0,0,128).
QString CssColor(quint32 argb) {
    const QColor c = ArgbToColor(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

void PaintBackground(QPainter& painter, const QRect& rect, const SkinLook& look) {
    painter.save();
    // Smoothing is needed for curves; straight edges on whole pixels stay sharp without it.
    painter.setRenderHint(QPainter::Antialiasing, !look.borderRound.isEmpty());
    QPainterPath shape;
    if (look.borderRound.isEmpty()) {
        shape.addRect(rect);
    } else {
        // borderRound holds the full width and height of the corner ellipse, so a value of 12,12
        // means radii of 6. A zero in either direction gives square corners.
        shape.addRoundedRect(QRectF(rect), look.borderRound.width() / 2.0,
                             look.borderRound.height() / 2.0);
    }
    if (look.bkColor) {
        painter.fillPath(shape, ArgbToColor(*look.bkColor));
    }
    if (look.bkImage) {
        look.bkImage->Paint(painter, QRectF(rect));
    }
    if (look.borderColor && look.borderSize > 0) {
        QPen pen(ArgbToColor(*look.borderColor), look.borderSize);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the line moves in by half its width to keep the border
        // inside the rectangle: a border of 2 runs 1 px in and covers pixels 0 to 2.
        const double inset = look.borderSize / 2.0;
        const QRectF line = QRectF(rect).adjusted(inset, inset, -inset, -inset);
        if (look.borderRound.isEmpty()) {
            painter.drawRect(line);
        } else {
            painter.drawRoundedRect(line, look.borderRound.width() / 2.0,
                                    look.borderRound.height() / 2.0);
        }
    }
    painter.restore();
}

void PaintFocusRing(QPainter& painter, const QRect& rect, QSize round, quint32 color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double rx = round.width() / 2.0;
    const double ry = round.height() / 2.0;
    // The 2 px pen centred 1 px in covers the outermost 2 px. The white line lies another 1.5 px
    // in, at 2.5, and so covers 2 to 3, touching the ring without overlap.
    const QRectF outer = QRectF(rect).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(ArgbToColor(color), 2));
    painter.drawRoundedRect(outer, rx, ry);
    painter.setPen(QPen(Qt::white, 1));
    // The radii shrink by the same 1.5 px to keep the curves parallel, and stop at 0 for small or
    // square corners.
    painter.drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), qMax(0.0, rx - 1.5),
                            qMax(0.0, ry - 1.5));
    painter.restore();
}

void PaintText(QPainter& painter, const QRect& rect, const SkinLook& look, const QString& text,
               bool enabled, const QColor& fallbackColor) {
    if (text.isEmpty()) {
        return;
    }
    // A disabled control without a disabled colour gets the text colour at half its alpha (255
    // becomes 127). The fallback is used as given, enabled or not.
    QColor color = fallbackColor;
    if (!enabled && look.disabledTextColor) {
        color = ArgbToColor(*look.disabledTextColor);
    } else if (look.textColor) {
        color = ArgbToColor(*look.textColor);
        if (!enabled) {
            color.setAlpha(color.alpha() / 2);
        }
    }
    painter.save();
    painter.setPen(color);
    int flags = static_cast<int>(look.hAlign | look.vAlign);
    if (look.wordWrap) {
        flags |= Qt::TextWordWrap;
    }
    painter.drawText(rect.marginsRemoved(look.textPadding), flags, text);
    painter.restore();
}

QString StyleSheetFor(const char* widgetClass, const SkinLook& look) {
    QString rules;
    if (look.bkColor) {
        rules += QStringLiteral("background-color:%1;").arg(CssColor(*look.bkColor));
    }
    if (look.textColor) {
        rules += QStringLiteral("color:%1;").arg(CssColor(*look.textColor));
    }
    if (look.borderColor && look.borderSize > 0) {
        rules += QStringLiteral("border:%1px solid %2;")
                     .arg(look.borderSize)
                     .arg(CssColor(*look.borderColor));
    }
    if (!look.borderRound.isEmpty()) {
        // The sheet gets one radius for both directions, taken from the width with whole-number
        // division: 7 gives 3.
        rules += QStringLiteral("border-radius:%1px;").arg(look.borderRound.width() / 2);
    }
    // With nothing set the result is an empty string, not a rule with an empty body.
    if (rules.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1{%2}").arg(QString::fromLatin1(widgetClass), rules);
}

} // namespace nimbra::ui
