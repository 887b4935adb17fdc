#include "net/capture_page_html.h"

namespace limu {

QString QuoteClassValues(QString html) {
    html.replace(QStringLiteral("class="), QStringLiteral("class=\""));
    html.replace(QStringLiteral("class=\"\""), QStringLiteral("class=\""));
    return html;
}

} // namespace limu
