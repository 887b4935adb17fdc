#include "login/browser_profile.h"

#include "base/platform.h"
#include "base/session.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace limu {

namespace {

const char* const ProfileObjectName = "limuBrowserProfile";

// Chromium refuses to start as root with its sandbox on. Only root (CI, containers) gets the
// sandbox turned off; a normal user keeps it.
void AllowRunningAsRoot() {
    if (RunningAsRoot() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void ShareCookies(QWebEngineProfile* profile, SharedCookieJar* jar) {
    QWebEngineCookieStore* store = profile->cookieStore();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, jar,
                     [jar](const QNetworkCookie& cookie) { jar->insertCookie(cookie); });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, jar,
                     [jar](const QNetworkCookie& cookie) { jar->deleteCookie(cookie); });
    // Cookies the program's requests received before the browser existed.
    const QList<QNetworkCookie> earlier = jar->cookies();
    for (const QNetworkCookie& cookie : earlier)
        store->setCookie(cookie);
    jar->forwardToBrowser = [store](const QNetworkCookie& cookie) { store->setCookie(cookie); };
    QObject::connect(profile, &QObject::destroyed, jar, [jar] { jar->forwardToBrowser = nullptr; });
    store->loadAllCookies();
}

} // namespace

QWebEngineProfile* BrowserProfile(Session& session) {
    // Kept as a child of the session's events object: it lives as long as the session, and it
    // goes before session.network, whose jar forwards to it.
    const QString name = QLatin1String(ProfileObjectName);
    if (auto* existing =
            session.events.findChild<QWebEngineProfile*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    AllowRunningAsRoot();
    auto* profile = new QWebEngineProfile(&session.events);
    profile->setObjectName(name);
    ShareCookies(profile, session.cookieJar);
    return profile;
}

} // namespace limu
