#include "tools/dataserver/log_text.h"

namespace limu::tools {

namespace {

// Characters that show nothing of themselves but change how the line around them shows: the
// bidirectional controls (U+202E turns what follows around), zero-width spaces and joiners,
// the byte-order mark and the tag characters are all format characters; and a lone surrogate.
bool ChangesTheDisplay(char32_t code) {
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Format || category == QChar::Other_Surrogate ||
           code == 0x2028 || code == 0x2029;
}

} // namespace

QString LogText(QStringView text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        if (code == u'\\')
            line += QLatin1String("\\\\");
        else if (code == u'\r')
            line += QLatin1String("\\r");
        else if (code == u'\n')
            line += QLatin1String("\\n");
        else if (code == u'\t')
            line += QLatin1String("\\t");
        else if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            line += QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0'));
        else if (ChangesTheDisplay(code) && code > 0xFFFF)
            line += QStringLiteral("\\U%1").arg(uint(code), 8, 16, QLatin1Char('0'));
        else if (ChangesTheDisplay(code))
            line += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
        else
            line += text.mid(i, units);
        i += units - 1;
    }
    return line;
}

} // namespace limu::tools
