#pragma once

#include "query/category_index.h"

#include <QList>
#include <QString>

namespace limu {

// A stretch of a leaf's path that the search text matched.
struct PathMark {
    qsizetype start = 0;
    qsizetype length = 0;
};

struct CategoryMatch {
    int leaf = 0;          // index into CategoryIndex::leaves
    bool byId = false;     // the text is this leaf's id
    bool inName = false;   // the text stands in the leaf's own name
    QList<PathMark> marks; // every place in the path the text matched, left to right
};

struct CategorySearch {
    QList<CategoryMatch> shown; // at most the limit, best first
    int total = 0;              // every leaf that matched
};

// How many rows a search shows at most.
inline constexpr int ShownMatchLimit = 300;

// The leaves whose path holds text (trimmed of spaces, folded as FoldForSearch does): the leaf
// whose id the text is first, then matches in a leaf's own name, then those in its parents,
// shorter paths first within each. Empty for a text that is empty once trimmed.
CategorySearch FindCategories(const CategoryIndex& index, const QString& text,
                              int limit = ShownMatchLimit);

} // namespace limu
