#include "login/follow_address.h"

#include "base/session.h"
#include "login/web_browser.h"
#include "net/wait.h"

namespace limu {

QString FollowAddress(Session& session, WebBrowser& browser, const QString& address) {
    browser.setSilent(true);
    browser.navigate(address);
    Wait wait(session.clock, std::chrono::minutes(1));
    wait.wakeOn(&browser, &WebBrowser::downloadComplete);
    const WaitResult result =
        wait.until([&browser] { return browser.readyState() == WebBrowser::Complete; });
    if (result != WaitResult::Done)
        browser.stop();
    return browser.location();
}

} // namespace limu
