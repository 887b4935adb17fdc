#pragma once

namespace limu {

// Why a query or a batch item came out without a category path (or with the frozen text), in
// the terms the user is told.
enum class PathReason {
    Found,            // a path came out
    PageNotOpened,    // the item page could not be fetched
    NeedsLogin,       // the marketplace's check stood in the way, and no page came of it
    NoCategoryInPage, // the page gave no category id
    NotInTables,      // the id is in no table, and its category page gave no path
    Frozen,           // the category page marks the category frozen
};

} // namespace limu
