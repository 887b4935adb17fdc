#pragma once

#include "query/rule_table.h"
#include "query/server_protocol.h"

#include <QString>

namespace limu {

struct Session;

// The data-server requests share one rule: ask PrimaryServerBase first and FallbackServerBase
// only when the primary's body lacks the marker the request expects.

// The path and query of a rule request of form, to the primary or the fallback server.
QString RuleRequest(const protocol::RuleRequestForm& form, const QString& installationId,
                    bool fallback);

// The rule request of one operation, in its form. The fallback is asked when the primary's
// body, trimmed of blanks, lacks "get_lm2"; the body then held is parsed (untrimmed) only
// when, trimmed, it holds both "get_lm2" and "#". Otherwise every slot is empty.
RuleTable FetchRules(Session& session, const protocol::RuleRequestForm& form);

// The single query's rule request, identified by the installation.
RuleTable FetchRuleTable(Session& session);

enum class CategoryTable { Prefix, Leaf1, Leaf2, Leaf3, Leaf4 };

// The text of one table file; the fallback is asked when the primary's text lacks the
// table's validity marker. Empty or unmarked when neither server gave it. Each request is
// sent; one whose text the session keeps asks whether it is still current
// (FetchPageRevalidated), so a server that says so sends no file again within the run.
QString FetchCategoryTable(Session& session, CategoryTable table);

} // namespace limu
