#include "batch/xlsx_cell_text.h"

namespace limu {

namespace {

bool XmlHolds(char16_t c) {
    if (c < 0x20)
        return c == u'\t' || c == u'\n' || c == u'\r';
    return c != 0xFFFE && c != 0xFFFF;
}

bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" starting at `at`.
bool EscapeLikeAt(QStringView text, qsizetype at) {
    if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!IsHexDigit(text[i]))
            return false;
    }
    return true;
}

// What the escape of "_xHHHH_" adds: "_x005F".
constexpr qsizetype EscapeSize = 6;

QString Escaped(QStringView held) {
    QString text;
    text.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (EscapeLikeAt(held, i))
            text += QLatin1String("_x005F");
        text += held[i];
    }
    return text;
}

// How much of held fits, escaped, into room: whole characters only, so no surrogate pair is
// split. An escape adds its units where its pattern is complete; the written length only grows
// as characters are added, so the first that does not fit ends the text.
qsizetype FittingPrefix(QStringView held, qsizetype room) {
    qsizetype used = 0;
    qsizetype at = 0;
    while (at < held.size()) {
        const qsizetype step = held[at].isHighSurrogate() ? 2 : 1;
        const bool completesEscape = at >= 6 && EscapeLikeAt(held, at - 6);
        const qsizetype cost = step + (completesEscape ? EscapeSize : 0);
        if (used + cost > room)
            break;
        used += cost;
        at += step;
    }
    return at;
}

} // namespace

QString XlsxCutMark() {
    return QStringLiteral("…（已截断）");
}

XlsxCell XlsxCellText(const QString& cell) {
    QString held;
    held.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        if (c.isHighSurrogate() && i + 1 < cell.size() && cell[i + 1].isLowSurrogate()) {
            held += c;
            held += cell[++i];
        } else if (!c.isSurrogate() && XmlHolds(c.unicode())) {
            held += c;
        }
    }
    QString text = Escaped(held);
    if (text.size() <= XlsxCellLimit)
        return {text, false};
    // The mark holds none of the characters an escape is made of, so it completes none.
    const QString mark = XlsxCutMark();
    const qsizetype kept = FittingPrefix(held, XlsxCellLimit - mark.size());
    return {Escaped(QStringView(held).left(kept)) + mark, true};
}

} // namespace limu
