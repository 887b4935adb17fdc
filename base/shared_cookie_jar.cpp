#include "base/shared_cookie_jar.h"

#include <QNetworkCookie>

namespace limu {

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    if (forwardToBrowser) {
        for (QNetworkCookie cookie : cookies) {
            cookie.normalize(url);
            // Only what the jar takes: a site may not set cookies of another domain.
            if (validateCookie(cookie, url))
                forwardToBrowser(cookie);
        }
    }
    return added;
}

QList<QNetworkCookie> SharedCookieJar::cookies() const {
    return allCookies();
}

} // namespace limu
