#include "text/text_rules.h"

namespace limu {

QString TrimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

bool IsBlank(QStringView text) {
    for (const QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

QString SchemeRelativeToHttps(const QString& address) {
    if (!address.startsWith(QLatin1String("//")))
        return address;
    return QLatin1String("https://") + address.mid(2);
}

} // namespace limu
