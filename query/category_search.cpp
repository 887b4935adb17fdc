#include "query/category_search.h"

#include "text/text_rules.h"

#include <algorithm>

namespace limu {

namespace {

bool AllDigits(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QList<PathMark> MarksOf(const QString& foldedPath, const QString& needle) {
    QList<PathMark> marks;
    qsizetype at = foldedPath.indexOf(needle);
    while (at >= 0) {
        marks.append({at, needle.size()});
        at = foldedPath.indexOf(needle, at + needle.size());
    }
    return marks;
}

} // namespace

CategorySearch FindCategories(const CategoryIndex& index, const QString& text, int limit) {
    CategorySearch search;
    const QString needle = FoldForSearch(TrimBlanks(text));
    if (needle.isEmpty())
        return search;

    int idLeaf = -1;
    if (AllDigits(needle))
        idLeaf = index.leafById.value(needle, -1);

    // Sort keys of every match: the name matches first, then by path rank.
    struct Hit {
        int key;
        int leaf;
        bool inName;
    };
    QList<Hit> hits;
    const int leafCount = int(index.leaves.size());
    const auto hitAt = [&](int leaf, bool inName) {
        const int key =
            leaf == idLeaf ? -1 : index.leaves[leaf].pathRank + (inName ? 0 : leafCount);
        hits.append({key, leaf, inName});
    };
    bool idLeafHit = false;
    // One scan over every path, the paths walked along with it; a hit that runs past its
    // path's end is no match.
    const QString& all = index.foldedPaths;
    int leaf = 0;
    qsizetype at = all.indexOf(needle);
    while (at >= 0) {
        while (index.pathStarts[leaf + 1] <= at)
            ++leaf;
        const qsizetype next = index.pathStarts[leaf + 1];
        if (at + needle.size() >= next) { // the line end after the path is not the path's
            at = all.indexOf(needle, at + 1);
            continue;
        }
        const IndexedLeaf& found = index.leaves[leaf];
        hitAt(leaf, found.foldedPath.indexOf(needle, found.nameStart) >= 0);
        idLeafHit = idLeafHit || leaf == idLeaf;
        at = all.indexOf(needle, next);
    }
    if (idLeaf >= 0 && !idLeafHit)
        hitAt(idLeaf, false);
    search.total = int(hits.size());
    const qsizetype shown = std::min<qsizetype>(hits.size(), std::max(limit, 0));
    std::partial_sort(hits.begin(), hits.begin() + shown, hits.end(),
                      [](const Hit& a, const Hit& b) { return a.key < b.key; });
    search.shown.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        CategoryMatch match;
        match.leaf = hits[i].leaf;
        match.byId = hits[i].leaf == idLeaf;
        match.inName = hits[i].inName;
        match.marks = MarksOf(index.leaves[match.leaf].foldedPath, needle);
        search.shown.append(std::move(match));
    }
    return search;
}

} // namespace limu
