/*
 * Escapes text one UTF-16 unit at a time, testing the named escapes before the general control
 * range, so a tab becomes \t and not \x09.
 */
#include "tools/dataserver/log_text.h"

namespace limu::tools {

QString LogText(QStringView text) {
    QString line;
    line.reserve(text.size());
    for (QChar c : text) {
        const char16_t code = c.unicode();
        // Without doubling, a backslash typed before an n would read like an escaped line feed.
        if (code == u'\\')
            line += QLatin1String("\\\\");
        else if (code == u'\r')
            line += QLatin1String("\\r");
        else if (code == u'\n')
            line += QLatin1String("\\n");
        else if (code == u'\t')
            line += QLatin1String("\\t");
        else if (code < 0x20 || (code >= 0x7F && code < 0xA0))
            line += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else if (code == 0x2028 || code == 0x2029)
            line += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

} // namespace limu::tools
