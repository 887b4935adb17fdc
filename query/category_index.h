#pragma once

#include "query/table_format.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace limu {

// The five table texts as they arrived from the data server (or from the table files).
struct CategoryTableTexts {
    QString prefixTable;
    std::array<QString, table_format::LeafTablePartCount> leafParts;
};

// One leaf of the tree, as the tables give it.
struct IndexedLeaf {
    QString id;
    QString path;            // as shown: levels joined by "==>"
    QString foldedPath;      // path folded for search (FoldForSearch); the same length as path
    qsizetype nameStart = 0; // where the leaf's own name begins in path
    int topLevel = 0;        // index into CategoryIndex::topLevels
    int pathRank = 0;        // place of the path among all paths, shorter paths first
};

// Where a word of the tree stands: in which leaf, and how many levels above the leaf's own
// name (0: the name itself).
struct WordPosting {
    int leaf = 0;
    int levelsUp = 0;
};

// What the suggestion reads: every word of the names (split at "/" and other marks) and every
// pair of adjacent characters of a name, with the leaves whose paths hold them.
struct SuggestionIndex {
    QHash<QString, int> wordIds;
    QList<QList<WordPosting>> wordPostings;
    QList<float> wordWeights; // how rare the word is across the leaves
    QHash<QString, int> pairIds;
    QList<QList<WordPosting>> pairPostings;
    QList<float> pairWeights;
    QHash<QChar, int> characterIds;
    QList<QList<WordPosting>> characterPostings;
    QList<float> characterWeights;
    QList<int> nameLengths; // per leaf: characters of its own name, marks left out
    QList<int> levelCounts; // per leaf
    int longestWord = 0;
};

// Everything the search and the suggestion read, built once from the table texts.
struct CategoryIndex {
    QList<IndexedLeaf> leaves; // in table order: part 1 first
    QHash<QString, int> leafById;
    QStringList topLevels;
    QList<bool> channelTopLevels; // per top level: a channel branch that repeats ordinary ones
    SuggestionIndex suggestion;
};

// Latin letters as lower case and full-width Latin letters and digits as their ASCII forms;
// every other character unchanged, so positions in the folded text are those of the original.
QString FoldForSearch(const QString& text);

// Every leaf record that the lookup of its id would resolve: a record that a later separator
// ends, the first record of an id when several parts hold it. Records without an end, and
// records whose path decodes empty, are left out.
CategoryIndex BuildCategoryIndex(const CategoryTableTexts& tables);

// The top-level categories that are channels repeating ordinary branches of the tree.
bool IsChannelTopLevel(const QString& name);

// Approximate bytes the index holds on the heap.
qsizetype CategoryIndexBytes(const CategoryIndex& index);

} // namespace limu
