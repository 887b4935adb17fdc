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
// name (0: the name itself; 3 stands for 3 or more).
struct WordPosting {
    quint32 leaf : 30;
    quint32 levelsUp : 2;
};

struct PostingRange {
    const WordPosting* first = nullptr;
    const WordPosting* last = nullptr;
    const WordPosting* begin() const { return first; }
    const WordPosting* end() const { return last; }
};

// The leaves that hold each key, by leaf, all keys' postings in one block.
struct PostingTable {
    QList<quint32> offsets;      // per key where its postings begin, and one past the last
    QList<WordPosting> postings; // per key by leaf, a leaf's levels top first
    QList<float> weights;        // per key: how rare it is across the leaves
    PostingRange of(int key) const {
        return {postings.constData() + offsets[key], postings.constData() + offsets[key + 1]};
    }
};

// What the suggestion reads: every word of the names (split at "/" and other marks), every pair
// of adjacent characters and every character of a name, with the leaves whose paths hold them.
struct SuggestionIndex {
    QHash<QString, int> wordIds;
    PostingTable words;
    QHash<quint32, int> pairIds; // the two UTF-16 units, first in the high half
    PostingTable pairs;
    QHash<char16_t, int> characterIds;
    PostingTable characters;
    QList<quint16> nameLengths; // per leaf: characters of its own name, marks left out
    QList<quint8> levelCounts;  // per leaf
    int longestWord = 0;
};

// Everything the search and the suggestion read, built once from the table texts.
struct CategoryIndex {
    QList<IndexedLeaf> leaves; // in table order: part 1 first
    // Every folded path in table order, each followed by a line end, and where each begins:
    // one scan of this finds a text in every path.
    QString foldedPaths;
    QList<qsizetype> pathStarts;
    QHash<QString, int> leafById;
    QStringList topLevels;
    QList<bool> channelTopLevels; // per top level: a channel branch that repeats ordinary ones
    SuggestionIndex suggestion;
};

// Latin letters as lower case and full-width Latin letters and digits as their ASCII forms;
// every other character unchanged, so positions in the folded text are those of the original.
QString FoldForSearch(const QString& text);

// A leaf as the lookup of its id resolves it: its levels joined by the level mark.
struct TableLeaf {
    QString id;
    QString plainPath;
};

// Every leaf record that the lookup of its id would resolve, in table order: a record that a
// later separator ends, the first record of an id when several parts hold it. Records without
// an end, and records whose path decodes empty, are left out.
QList<TableLeaf> ResolvableLeaves(const CategoryTableTexts& tables);

// The index of ResolvableLeaves.
CategoryIndex BuildCategoryIndex(const CategoryTableTexts& tables);

// The top-level categories that are channels repeating ordinary branches of the tree.
bool IsChannelTopLevel(const QString& name);

// Approximate bytes the index holds on the heap.
qsizetype CategoryIndexBytes(const CategoryIndex& index);

} // namespace limu
