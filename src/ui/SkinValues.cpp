/*
 * Converts attribute text to numbers, colours, geometry and alignment. The functions keep no state
 * and report a malformed value as nullopt, so zero and false remain valid results. Lists of
 * numbers go through ParseIntList, which accepts the whole list or none of it. Spaces around a
 * value are ignored.
 */
#include "SkinValues.h"

#include <QList>
#include <QStringList>

namespace nimbra::ui {
namespace {

// The number of parts must match exactly: with a count of 2, "4, 8" gives 4 and 8, while "4",
// "4,8,1" and "4," give nothing. An empty part fails in toInt. Negative numbers pass, so callers
// that need a lower limit have to check it.
std::optional<QList<int>> ParseIntList(const QString& text, qsizetype count) {
    const QStringList parts = text.split(u',');
    if (parts.size() != count) {
        return std::nullopt;
    }
    QList<int> values;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
        values.append(value);
    }
    return values;
}

} // namespace

std::optional<quint32> ParseArgb(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(u'#')) {
        const QString hex = t.mid(1);
        const quint32 value = hex.toUInt(&ok, 16);
        if (!ok) {
            return std::nullopt;
        }
        // Six digits carry no alpha, so the colour is made opaque: "#2563EB" becomes 0xFF2563EB.
        // Lengths other than 6 and 8 are refused even when the digits are valid.
        if (hex.size() == 6) {
            return 0xFF000000u | value;
        }
        if (hex.size() == 8) {
            return value;
        }
        return std::nullopt;
    }
    // Here the number is taken as written, without an added alpha: "0x2563EB" has alpha 0, so an
    // opaque colour needs its leading FF. A value beyond 32 bits fails the conversion.
    if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        const quint32 value = t.mid(2).toUInt(&ok, 16);
        return ok ? std::optional<quint32>(value) : std::nullopt;
    }
    // In decimal the alpha is part of the number too: 4280640491 is 0xFF2563EB.
    const quint32 value = t.toUInt(&ok, 10);
    return ok ? std::optional<quint32>(value) : std::nullopt;
}

QColor ArgbToColor(quint32 argb) {
    // fromRgba keeps the alpha; the QColor constructor that takes a QRgb would drop it.
    return QColor::fromRgba(argb);
}

std::optional<QSize> ParseSize(const QString& text) {
    const auto v = ParseIntList(text, 2);
    return v ? std::optional<QSize>(QSize((*v)[0], (*v)[1])) : std::nullopt;
}

std::optional<QMargins> ParseMargins(const QString& text) {
    const auto v = ParseIntList(text, 4);
    return v ? std::optional<QMargins>(QMargins((*v)[0], (*v)[1], (*v)[2], (*v)[3])) : std::nullopt;
}

std::optional<QRect> ParseLtrb(const QString& text) {
    const auto v = ParseIntList(text, 4);
    if (!v) {
        return std::nullopt;
    }
    // Built from a size because QRect counts a bottom-right point as inside. "10,20,110,50" gives
    // 100x30 at (10, 20); two points would give 101x31.
    return QRect(QPoint((*v)[0], (*v)[1]), QSize((*v)[2] - (*v)[0], (*v)[3] - (*v)[1]));
}

std::optional<int> ParseInt(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<bool> ParseBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0 || t == u"1") {
        return true;
    }
    if (t.compare(u"false", Qt::CaseInsensitive) == 0 || t == u"0") {
        return false;
    }
    return std::nullopt;
}

// "center" stands for a different flag here than in ParseVerticalAlign, so the caller must know
// which direction an attribute is about.
std::optional<Qt::Alignment> ParseHorizontalAlign(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"left") {
        return Qt::AlignLeft;
    }
    if (t == u"center") {
        return Qt::AlignHCenter;
    }
    if (t == u"right") {
        return Qt::AlignRight;
    }
    return std::nullopt;
}

std::optional<Qt::Alignment> ParseVerticalAlign(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"top") {
        return Qt::AlignTop;
    }
    if (t == u"center" || t == u"vcenter") {
        return Qt::AlignVCenter;
    }
    if (t == u"bottom") {
        return Qt::AlignBottom;
    }
    return std::nullopt;
}

} // namespace nimbra::ui
