#pragma once

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace nimbra::ui {

// Parsers of the attribute values of the skin XML. Each gives nothing for a malformed value,
// so a bad attribute is ignored instead of half applied.

// "#AARRGGBB", "#RRGGBB", "0xAARRGGBB" or a decimal 32-bit number, read as ARGB.
std::optional<quint32> ParseArgb(const QString& text);
QColor ArgbToColor(quint32 argb);
// "a,b" of two integers.
std::optional<QSize> ParseSize(const QString& text);
// "l,t,r,b" of four integers.
std::optional<QMargins> ParseMargins(const QString& text);
// "l,t,r,b" as a rectangle from (l, t) to (r, b), right and bottom exclusive.
std::optional<QRect> ParseLtrb(const QString& text);
std::optional<int> ParseInt(const QString& text);
// "true"/"false" (also "1"/"0"), without regard to case.
std::optional<bool> ParseBool(const QString& text);
// Horizontal alignment "left", "center", "right"; vertical "top", "center"/"vcenter", "bottom".
std::optional<Qt::Alignment> ParseHorizontalAlign(const QString& text);
std::optional<Qt::Alignment> ParseVerticalAlign(const QString& text);

} // namespace nimbra::ui
