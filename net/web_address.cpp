#include "net/web_address.h"

#include "net/cookie_scope.h"
#include "text/text_rules.h"

namespace limu {

WebAddress ParseWebAddress(const QString& address) {
    WebAddress parsed;
    parsed.text = address;
    // A URL parser drops leading and trailing blanks of an address, as a browser does.
    parsed.url = QUrl(TrimBlanks(address));
    parsed.onMarketHost = parsed.url.isValid() && CookieHeaderAllowed(parsed.url.host());
    return parsed;
}

} // namespace limu
