#include "query/rule_extensions.h"

namespace limu {

bool ExtensionsOn(const RuleTable& rules) {
    return rules[rule_slot::Extensions] == rule_slot::ExtensionsOnValue;
}

QStringList MoreBlockedPageMarkers(const RuleTable& rules) {
    QStringList markers;
    if (!ExtensionsOn(rules))
        return markers;
    for (const int slot : rule_slot::BlockedPageMarkers) {
        if (!rules[size_t(slot)].isEmpty())
            markers.append(rules[size_t(slot)]);
    }
    return markers;
}

bool RenderedReadOn(const RuleTable& rules) {
    return ExtensionsOn(rules) && rules[rule_slot::RenderedRead] == rule_slot::RenderedReadOnValue;
}

} // namespace limu
