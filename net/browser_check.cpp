#include "net/browser_check.h"

#include "base/session.h"
#include "net/wait.h"

namespace limu {

namespace {

constexpr std::chrono::minutes HandOverLimit(30);

} // namespace

QString BrowserCheck(Session& session, const WebAddress& address) {
    const QString& target = address.text;
    SharedState& state = session.state;
    // Once the program is ending nobody is left to pass the check: no new window may appear.
    // The window asks the user to log in to the marketplace: it opens only its pages.
    if (state.LoginWindowOpenCount >= LoginOpenCountLimit ||
        target.left(4) != QLatin1String("http") || !address.onMarketHost ||
        !session.showLoginWindow || ProgramEnding())
        return {};

    state.LoginDoneMarker.clear();
    state.LoginTargetAddress = target;
    if (!session.showLoginWindow())
        return {};

    Wait wait(session.clock, HandOverLimit);
    wait.wakeOn(&session.events, &SessionEvents::loginWindowClosed);
    const WaitResult result =
        wait.until([&state] { return state.LoginDoneMarker == LoginDoneValue; });
    if (result != WaitResult::Done)
        return {};
    return state.CapturedPageHtml;
}

QString BrowserCheck(Session& session, const QString& address) {
    return BrowserCheck(session, ParseWebAddress(address));
}

} // namespace limu
