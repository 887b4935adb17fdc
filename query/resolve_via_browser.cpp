#include "query/resolve_via_browser.h"

#include "app/session.h"
#include "login/web_browser.h"
#include "net/wait.h"

namespace limu {

QString ResolveViaBrowser(Session& session, WebBrowser& browser, QString address) {
    if (address.startsWith(QLatin1String("//")))
        address = QLatin1String("https://") + address.mid(2);
    if (!address.startsWith(QLatin1String("http")))
        return {};

    browser.setSilent(true);
    browser.navigate(address);
    Wait wait(session.clock, ClockUnit::Minute, 1);
    wait.wakeOn(&browser, &WebBrowser::downloadComplete);
    const WaitResult result =
        wait.until([&browser] { return browser.readyState() == WebBrowser::Complete; });
    if (result != WaitResult::Done)
        browser.stop();
    return browser.location();
}

} // namespace limu
