#include "query/resolve_via_browser.h"

#include "base/session.h"
#include "text/text_rules.h"

namespace limu {

QString ResolveViaBrowser(Session& session, const QString& address) {
    const QString target = SchemeRelativeToHttps(address);
    if (!target.startsWith(QLatin1String("http")) || !session.followInHiddenBrowser)
        return {};
    return session.followInHiddenBrowser(target);
}

} // namespace limu
