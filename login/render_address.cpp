#include "login/render_address.h"

#include "base/session.h"
#include "login/capture_page.h"
#include "login/web_browser.h"
#include "net/wait.h"

#include <QTimer>

namespace limu {

namespace {

constexpr std::chrono::seconds RenderLimit{15};
// A page's scripts change its document without a signal to wake on, so the wait reads the
// markup again this often; each reading is one short script call.
constexpr int RereadIntervalMs = 200;

} // namespace

QString RenderAddress(Session& session, WebBrowser& browser, const QString& address,
                      const std::function<bool(const QString& markup)>& found) {
    browser.setSilent(true);
    Wait wait(session.clock, RenderLimit);
    browser.navigate(address);
    wait.wakeOn(&browser, &WebBrowser::downloadComplete);
    QTimer reread;
    wait.wakeOn(&reread, &QTimer::timeout);
    reread.start(RereadIntervalMs);

    QString markup;
    const WaitResult result = wait.until([&] {
        if (browser.readyState() != WebBrowser::Complete)
            return false;
        markup = CapturePageHtml(browser);
        return found(markup);
    });
    if (result != WaitResult::Done && browser.readyState() != WebBrowser::Complete) {
        browser.stop();
        markup = CapturePageHtml(browser);
    }
    return markup;
}

} // namespace limu
