#pragma once

#include <QNetworkCookieJar>
#include <functional>

namespace limu {

// The cookie jar of the program's own requests. The embedded browser's cookie store feeds it
// (insertCookie / deleteCookie), and every cookie a response sets that the jar accepts is
// handed on to `forwardToBrowser` once the browser exists, so the two stores stay one.
class SharedCookieJar : public QNetworkCookieJar {
    Q_OBJECT
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;

    // Every cookie held, for handing them to a browser created after requests received some.
    QList<QNetworkCookie> cookies() const;

    std::function<void(const QNetworkCookie&)> forwardToBrowser;
};

} // namespace limu
