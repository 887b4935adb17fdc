#include "query/mobile_address.h"

#include "limu/config.h"
#include "net/fetch_page_utf8.h"

namespace limu {

QString RewriteMobileAddress(Session& session, const QString& address, const RuleTable& rules) {
    if (!address.contains(QLatin1String("//m.")))
        return address;
    const QString page = FetchPageUtf8(session, address, WaitMode::OneMinute).text;
    const QString itemId = CutBySlots(page, rules, rule_slot::MobileItemIdCut);
    return config::ItemPageBase() + QStringLiteral("item.htm?id=") + itemId;
}

} // namespace limu
