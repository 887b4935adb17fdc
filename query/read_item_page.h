#pragma once

#include "net/web_address.h"
#include "query/rule_table.h"

#include <QString>

namespace limu {

struct Session;

struct ItemReading {
    QString categoryId;
    QString title;
};

// The category id and the title of an item page that was fetched from address. They are cut
// from the page; when the cuts find no category id there, the page is no blocked page and the
// rules ask for the rendered read, both are cut instead from the page as the hidden browser
// renders address once its scripts have run (the fetched page's title standing where the
// rendered one gives none). A rendered read whose time runs out gives no category id.
ItemReading ReadItemPage(Session& session, const WebAddress& address, const QString& page,
                         bool blocked, const RuleTable& rules);

} // namespace limu
