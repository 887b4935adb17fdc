#pragma once

#include "query/category_index.h"

namespace limu {

struct Session;

enum class IndexOutcome {
    Complete,    // all five tables arrived
    Partial,     // the PrefixTable and part 1 arrived, some later part did not
    Unavailable, // the PrefixTable or part 1 did not arrive: no index
};

struct FetchedCategoryIndex {
    IndexOutcome outcome = IndexOutcome::Unavailable;
    CategoryIndex index;
};

// The five tables from the data server, as the lookup fetches them (primary, then fallback,
// kept files revalidated), and the index built from them. Nothing is stored anywhere else. A
// later part that did not arrive leaves its leaves out.
FetchedCategoryIndex FetchCategoryIndex(Session& session);

} // namespace limu
