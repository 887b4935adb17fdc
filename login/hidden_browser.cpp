#include "login/hidden_browser.h"

#include "base/session.h"
#include "login/follow_address.h"
#include "login/render_address.h"
#include "login/web_browser.h"

#include <QPointer>
#include <QWidget>
#include <memory>

namespace limu {

void InstallHiddenBrowser(Session& session, QWidget* slot) {
    const auto made = std::make_shared<QPointer<WebBrowser>>();
    const auto browser = [&session, slot, made]() -> WebBrowser& {
        if (!*made)
            *made = new WebBrowser(session, slot);
        return **made;
    };
    session.followInHiddenBrowser = [&session, browser](const QString& address) {
        return FollowAddress(session, browser(), address);
    };
    using Found = std::function<bool(const QString& markup)>;
    session.renderInHiddenBrowser = [&session, browser](const QString& address,
                                                        const Found& found) {
        return RenderAddress(session, browser(), address, found);
    };
}

} // namespace limu
