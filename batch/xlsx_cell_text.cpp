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
bool EscapeLikeAt(const QString& text, qsizetype at) {
    if (at + 7 > text.size() || text[at] != u'_' || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!IsHexDigit(text[i]))
            return false;
    }
    return true;
}

} // namespace

QString XlsxCellText(const QString& cell) {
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
    QString text;
    text.reserve(held.size());
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (EscapeLikeAt(held, i))
            text += QLatin1String("_x005F");
        text += held[i];
    }
    return text;
}

} // namespace limu
