#pragma once

#include "query/category_index.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace limu {

struct CategorySuggestion {
    int leaf = 0;        // index into CategoryIndex::leaves
    float score = 0;     // higher is better; only the order means anything
    QStringList reasons; // the words of the title (folded) that matched the leaf's path
};

// How many leaves a suggestion lists.
inline constexpr int SuggestionCount = 5;

// The leaves the tree itself suggests for an item title, best first: words of the leaf's and
// its parents' names that the title holds, and pairs of adjacent characters it shares with
// them, each weighed by how rare it is across the tree and by how near the leaf's own name it
// stands. Selling phrases, numbers and Latin words that name no category count for nothing;
// channel branches give way to the ordinary branch. Empty when nothing of the title matches.
QList<CategorySuggestion> SuggestCategories(const CategoryIndex& index, const QString& title,
                                            int count = SuggestionCount);

// The title as the suggestion reads it: folded, with selling phrases blanked out.
QString SuggestionText(const QString& title);

} // namespace limu
