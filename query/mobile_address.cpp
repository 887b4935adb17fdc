#include "query/mobile_address.h"

#include "limu/config.h"
#include "net/fetch_page_utf8.h"
#include "text/marker_cuts.h"

namespace limu {

QString RewriteMobileAddress(Session& session, const QString& address, const RuleTable& rules) {
    if (!address.contains(QLatin1String("//m.")))
        return address;
    const QString page = FetchPageUtf8(session, address, 1);
    const QString itemId = ThreeMarkerCut(page, rules[25], rules[26], rules[27]);
    return config::ItemPageBase() + QStringLiteral("item.htm?id=") + itemId;
}

} // namespace limu
