#include "query/resolve_via_browser.h"

#include "base/session.h"

namespace limu {

QString ResolveViaBrowser(Session& session, const WebAddress& address) {
    if (!address.text.startsWith(QLatin1String("http")) || !session.followInHiddenBrowser)
        return {};
    return session.followInHiddenBrowser(address.text);
}

} // namespace limu
