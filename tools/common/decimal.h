#pragma once

#include <QStringView>

namespace limu::tools {

// Decimal digits only, at least one: ids in exports and reports. No sign, blank or other digit.
inline bool IsDecimal(QStringView text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace limu::tools
