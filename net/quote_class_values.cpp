#include "net/quote_class_values.h"

namespace limu {

QString QuoteClassValues(QString html) {
    html.replace(QStringLiteral("class="), QStringLiteral("class=\""));
    html.replace(QStringLiteral("class=\"\""), QStringLiteral("class=\""));
    return html;
}

} // namespace limu
