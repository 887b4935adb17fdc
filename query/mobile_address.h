#pragma once

#include "query/rule_table.h"

#include <QString>

namespace limu {

struct Session;

// A mobile item address ("//m." in it) becomes the canonical desktop item address, with the
// item id cut from the mobile page by its rule slots; any other address comes back as it is.
// The id is not tested: a page that cannot be read leaves the address ending in "id=".
QString RewriteMobileAddress(Session& session, const QString& address, const RuleTable& rules);

} // namespace limu
