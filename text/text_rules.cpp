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

} // namespace limu
