#pragma once

#include "query/rule_table.h"

#include <QStringList>

namespace limu {

// Whether the rules switch their extensions on for the operation they belong to.
bool ExtensionsOn(const RuleTable& rules);

// The rules' further blocked-page markers, the non-empty ones, when their extensions are on;
// nothing otherwise. Only the item-page fetches of the operation are given them.
QStringList MoreBlockedPageMarkers(const RuleTable& rules);

// Whether an item page whose category id the cuts do not find is to be read as the hidden
// browser renders it.
bool RenderedReadOn(const RuleTable& rules);

} // namespace limu
