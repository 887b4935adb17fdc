#pragma once

#include "query/path_reason.h"

#include <QString>

namespace limu {

struct Session;

struct QueryResult {
    bool pageRead = false; // false: no page after the three tries, and nothing else was read
    QString title;
    QString path; // blank when nothing gave a path; the frozen text for a frozen category
    PathReason reason = PathReason::PageNotOpened;
};

// The single query of one item address, as the user gave it (ValidateQueryAddress has
// accepted it): the rules, the item page (directly, then at the address the hidden browser
// ends on, then after a hand-over to the login window), its title and category id, and the
// id's path from the tables or the category page.
QueryResult QueryCategory(Session& session, const QString& address);

} // namespace limu
