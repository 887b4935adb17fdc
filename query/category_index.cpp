#include "query/category_index.h"

#include "query/category_tables.h"
#include "query/table_text.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace limu {

namespace tf = table_format;

namespace {

// Top-level categories of the marketplace's tree that sell ordinary goods again under a channel
// (a shop format, a delivery service, a second-hand market); a seller listing an ordinary item
// means the ordinary branch.
const char16_t* const ChannelTopLevels[] = {u"盒马",
                                            u"门店O2O",
                                            u"天猫零售O2O",
                                            u"口碑/饿了么本地生活",
                                            u"阿里健康送药服务",
                                            u"阿里健康B2B平台",
                                            u"淘小铺",
                                            u"全球购代购市场",
                                            u"闲鱼优品",
                                            u"旅行购物",
                                            u"自用闲置转让",
                                            u"到家业务",
                                            u"零售通",
                                            u"菜鸟驿站生活店",
                                            u"新制造"};

bool SplitsWords(QChar c) {
    switch (c.unicode()) {
    case u'/':
    case u'、':
    case u'(':
    case u')':
    case u'（':
    case u'）':
    case u' ':
    case u'-':
    case u'&':
    case u'+':
    case u',':
    case u'，':
    case u'·':
    case u'.':
    case u'【':
    case u'】':
    case u'[':
    case u']':
    case u'|':
    case u'\'':
    case u'"':
    case 0x00A0:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

// The words of a folded name: the runs between marks.
QStringList NameWords(const QString& name) {
    QStringList words;
    QString word;
    for (QChar c : name) {
        if (SplitsWords(c)) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// Each leaf counts a word once however many of its levels hold it; the rarer, the heavier.
float Rarity(const QList<WordPosting>& postings, int leafCount) {
    int leaves = 0;
    int last = -1;
    for (const WordPosting& posting : postings) {
        if (posting.leaf != last)
            ++leaves;
        last = posting.leaf;
    }
    return float(std::log((leafCount + 1.0) / (leaves + 1.0)));
}

template <typename Key>
void AddPosting(QHash<Key, int>& ids, QList<QList<WordPosting>>& postings, const Key& key,
                WordPosting posting) {
    auto found = ids.constFind(key);
    int id = 0;
    if (found == ids.constEnd()) {
        id = int(postings.size());
        ids.insert(key, id);
        postings.append(QList<WordPosting>());
    } else {
        id = *found;
    }
    QList<WordPosting>& list = postings[id];
    // One posting per leaf and level: a name that holds a word twice counts it once.
    if (!list.isEmpty() && list.last().leaf == posting.leaf &&
        list.last().levelsUp == posting.levelsUp)
        return;
    list.append(posting);
}

void IndexLeafWords(SuggestionIndex& index, int leaf, const QStringList& foldedLevels) {
    const int count = int(foldedLevels.size());
    index.levelCounts.append(count);
    int nameLength = 0;
    for (int level = 0; level < count; ++level) {
        const int levelsUp = count - 1 - level;
        const QStringList words = NameWords(foldedLevels[level]);
        for (const QString& word : words) {
            // A lone character beside other words is a mark or a note, not a name.
            if (word.size() == 1 && words.size() > 1)
                continue;
            AddPosting(index.wordIds, index.wordPostings, word, {leaf, levelsUp});
            index.longestWord = std::max(index.longestWord, int(word.size()));
            for (qsizetype i = 0; i + 1 < word.size(); ++i)
                AddPosting(index.pairIds, index.pairPostings, QString(word.mid(i, 2)),
                           {leaf, levelsUp});
            if (levelsUp == 0)
                nameLength += int(word.size());
        }
        for (const QString& word : words) {
            for (QChar c : word)
                AddPosting(index.characterIds, index.characterPostings, c, {leaf, levelsUp});
        }
    }
    index.nameLengths.append(nameLength);
}

void AddLeaf(CategoryIndex& index, const QString& id, const QString& plainPath) {
    const QStringList levels = plainPath.split(QChar(tf::LevelMark));
    IndexedLeaf leaf;
    leaf.id = id;
    leaf.path = CategoryPathText(plainPath, {});
    leaf.foldedPath = FoldForSearch(leaf.path);
    leaf.nameStart = leaf.path.size() - levels.last().size();
    const QString& top = levels.first();
    qsizetype topIndex = index.topLevels.indexOf(top);
    if (topIndex < 0) {
        topIndex = index.topLevels.size();
        index.topLevels.append(top);
        index.channelTopLevels.append(IsChannelTopLevel(top));
    }
    leaf.topLevel = int(topIndex);
    QStringList folded;
    for (const QString& level : levels)
        folded.append(FoldForSearch(level));
    IndexLeafWords(index.suggestion, int(index.leaves.size()), folded);
    index.leafById.insert(id, int(index.leaves.size()));
    index.leaves.append(std::move(leaf));
}

void IndexPart(CategoryIndex& index, QStringView part, QHash<QString, QString>& prefixes,
               const QString& prefixTable) {
    const QChar separator(tf::RecordSeparator);
    qsizetype at = part.indexOf(separator);
    while (at >= 0) {
        const qsizetype next = part.indexOf(separator, at + 1);
        if (next < 0)
            break; // the last record has no end: its lookup gives no path
        const QStringView record = part.mid(at, next - at + 1);
        at = next;
        const qsizetype idEnd = record.indexOf(QChar(tf::IdEnd));
        if (idEnd < 0)
            continue;
        const QString id = record.mid(1, idEnd - 1).toString();
        if (index.leafById.contains(id))
            continue; // the lookup stops at the first record of an id
        const LeafRecord leaf = FindLeafRecord(record, QStringView(id));
        if (!leaf.complete)
            continue;
        auto prefix = prefixes.constFind(leaf.prefixKey);
        if (prefix == prefixes.constEnd())
            prefix = prefixes.insert(leaf.prefixKey, LookupPrefix(prefixTable, leaf.prefixKey));
        const QString plain = *prefix + DecodeTableText(leaf.leafText);
        if (!plain.isEmpty())
            AddLeaf(index, id, plain);
    }
}

void RankPaths(CategoryIndex& index) {
    QList<int> order(index.leaves.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const QString& pa = index.leaves[a].path;
        const QString& pb = index.leaves[b].path;
        if (pa.size() != pb.size())
            return pa.size() < pb.size();
        return pa < pb || (pa == pb && a < b);
    });
    for (int rank = 0; rank < int(order.size()); ++rank)
        index.leaves[order[rank]].pathRank = rank;
}

void WeighWords(SuggestionIndex& index, int leafCount) {
    index.wordWeights.reserve(index.wordPostings.size());
    for (const QList<WordPosting>& postings : index.wordPostings)
        index.wordWeights.append(Rarity(postings, leafCount));
    index.pairWeights.reserve(index.pairPostings.size());
    for (const QList<WordPosting>& postings : index.pairPostings)
        index.pairWeights.append(Rarity(postings, leafCount));
    index.characterWeights.reserve(index.characterPostings.size());
    for (const QList<WordPosting>& postings : index.characterPostings)
        index.characterWeights.append(Rarity(postings, leafCount));
}

qsizetype KeyHeap(const QString& key) {
    return key.capacity() * 2;
}

qsizetype KeyHeap(QChar) {
    return 0;
}

} // namespace

QString FoldForSearch(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        char16_t u = c.unicode();
        if ((u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) ||
            (u >= 0xFF41 && u <= 0xFF5A))
            u = char16_t(u - 0xFEE0);
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u + 0x20);
        c = QChar(u);
    }
    return folded;
}

bool IsChannelTopLevel(const QString& name) {
    for (const char16_t* channel : ChannelTopLevels) {
        if (name == QStringView(channel))
            return true;
    }
    return false;
}

CategoryIndex BuildCategoryIndex(const CategoryTableTexts& tables) {
    CategoryIndex index;
    QHash<QString, QString> prefixes;
    for (const QString& part : tables.leafParts)
        IndexPart(index, part, prefixes, tables.prefixTable);
    RankPaths(index);
    WeighWords(index.suggestion, int(index.leaves.size()));
    return index;
}

qsizetype CategoryIndexBytes(const CategoryIndex& index) {
    auto text = [](const QString& s) { return qsizetype(sizeof(QString) + s.capacity() * 2); };
    auto postings = [](const QList<QList<WordPosting>>& lists) {
        qsizetype bytes = 0;
        for (const QList<WordPosting>& list : lists)
            bytes += sizeof(list) + list.capacity() * qsizetype(sizeof(WordPosting));
        return bytes;
    };
    // A hash node holds its key and value beside a few words of bookkeeping.
    auto hash = [&](const auto& h) {
        qsizetype bytes = 0;
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            bytes += qsizetype(sizeof(it.key())) + KeyHeap(it.key()) + 16;
        return bytes;
    };
    qsizetype bytes = 0;
    for (const IndexedLeaf& leaf : index.leaves)
        bytes += sizeof(IndexedLeaf) + text(leaf.id) + text(leaf.path) + text(leaf.foldedPath);
    bytes += hash(index.leafById);
    const SuggestionIndex& s = index.suggestion;
    bytes += hash(s.wordIds) + hash(s.pairIds) + hash(s.characterIds);
    bytes += postings(s.wordPostings) + postings(s.pairPostings) + postings(s.characterPostings);
    bytes += (s.wordWeights.size() + s.pairWeights.size() + s.characterWeights.size()) *
             qsizetype(sizeof(float));
    bytes += (s.nameLengths.size() + s.levelCounts.size()) * qsizetype(sizeof(int));
    return bytes;
}

} // namespace limu
