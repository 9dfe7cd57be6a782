#pragma once

#include "SkinImage.h"

#include <QMargins>
#include <QSize>
#include <memory>
#include <optional>

class QPainter;
class QFont;

namespace nimbra::ui {

// The look that a skin gives a control: colours as ARGB, border, background image, text
// placement and the font id of the window's font table.
struct SkinLook {
    std::optional<quint32> bkColor;
    std::optional<quint32> borderColor;
    std::optional<quint32> textColor;
    std::optional<quint32> disabledTextColor;
    int borderSize = 0;
    QSize borderRound;
    std::shared_ptr<SkinImage> bkImage;
    Qt::Alignment hAlign = Qt::AlignLeft;
    Qt::Alignment vAlign = Qt::AlignVCenter;
    QMargins textPadding;
    int fontId = -1;
    bool wordWrap = false;

    bool HasBackground() const { return bkColor || bkImage || (borderColor && borderSize > 0); }
};

// Paints background colour, background image and border of `look` into `rect`.
void PaintBackground(QPainter& painter, const QRect& rect, const SkinLook& look);
// Paints `text` inside `rect` less the text padding, with the look's alignment and colour
// (`enabled` picks the disabled colour).
void PaintText(QPainter& painter, const QRect& rect, const SkinLook& look, const QString& text,
               bool enabled, const QColor& fallbackColor);
// The keyboard focus of a control drawn by the skin: a 2 px ring in `color` along the edge of
// `rect`, following corners rounded by `round` (ellipse size, as a border), with a white line
// inside it, so that it shows on light and on coloured backgrounds alike.
void PaintFocusRing(QPainter& painter, const QRect& rect, QSize round, quint32 color);
// The colour of a focus ring where the skin gives none: the skins' accent.
inline constexpr quint32 kDefaultFocusRingColor = 0xFF2563EB;
// A colour for Qt style sheets ("rgba(r,g,b,a)").
QString CssColor(quint32 argb);
// A Qt style sheet for a standard widget class with the look's colours and border; empty when
// the look sets none of them.
QString StyleSheetFor(const char* widgetClass, const SkinLook& look);

} // namespace nimbra::ui
