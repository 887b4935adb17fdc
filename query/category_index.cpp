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

// Collects the postings of one kind of key in table order, then lays them out by key.
template <typename Key> struct PostingBuilder {
    QHash<Key, int> ids;
    QList<quint32> lastAdded; // per key: the last leaf and level, so that repeats drop out
    QList<quint64> added;     // key in the high half, leaf and level in the low

    void add(const Key& key, int leaf, int levelsUp) {
        const quint32 packed = quint32(leaf) << 2 | quint32(std::min(levelsUp, 3));
        auto found = ids.constFind(key);
        int id = 0;
        if (found == ids.constEnd()) {
            id = int(lastAdded.size());
            ids.insert(key, id);
            lastAdded.append(packed);
        } else {
            id = *found;
            // A name that holds a key twice counts it once.
            if (lastAdded[id] == packed)
                return;
            lastAdded[id] = packed;
        }
        added.append(quint64(id) << 32 | packed);
    }

    // Each leaf counts a key once however many of its levels hold it; the rarer, the heavier.
    PostingTable finish(int leafCount) {
        PostingTable table;
        const qsizetype keys = lastAdded.size();
        table.offsets.fill(0, keys + 1);
        for (quint64 entry : added)
            ++table.offsets[qsizetype(entry >> 32) + 1];
        for (qsizetype key = 0; key < keys; ++key)
            table.offsets[key + 1] += table.offsets[key];
        QList<quint32> next(table.offsets.cbegin(), table.offsets.cend() - 1);
        table.postings.resize(added.size());
        QList<int> leaves(keys, 0);
        QList<int> lastLeaf(keys, -1);
        for (quint64 entry : added) {
            const qsizetype key = qsizetype(entry >> 32);
            const quint32 packed = quint32(entry);
            WordPosting& posting = table.postings[next[key]++];
            posting.leaf = packed >> 2;
            posting.levelsUp = packed & 3;
            if (lastLeaf[key] != int(posting.leaf)) {
                lastLeaf[key] = int(posting.leaf);
                ++leaves[key];
            }
        }
        table.weights.reserve(keys);
        for (int count : leaves)
            table.weights.append(float(std::log((leafCount + 1.0) / (count + 1.0))));
        added = {};
        lastAdded = {};
        return table;
    }
};

struct SuggestionBuilder {
    PostingBuilder<QString> words;
    PostingBuilder<quint32> pairs;
    PostingBuilder<char16_t> characters;
    QList<quint16> nameLengths;
    QList<quint8> levelCounts;
    int longestWord = 0;
    QHash<QString, int> topLevelIds;
};

void IndexLeafWords(SuggestionBuilder& index, int leaf, const QStringList& foldedLevels) {
    const int count = int(foldedLevels.size());
    index.levelCounts.append(quint8(std::min(count, 255)));
    int nameLength = 0;
    for (int level = 0; level < count; ++level) {
        const int levelsUp = count - 1 - level;
        const QStringList words = NameWords(foldedLevels[level]);
        for (const QString& word : words) {
            // A lone character beside other words is a mark or a note, not a name.
            if (word.size() == 1 && words.size() > 1)
                continue;
            index.words.add(word, leaf, levelsUp);
            index.longestWord = std::max(index.longestWord, int(word.size()));
            for (qsizetype i = 0; i + 1 < word.size(); ++i) {
                const quint32 pair = quint32(word[i].unicode()) << 16 | word[i + 1].unicode();
                index.pairs.add(pair, leaf, levelsUp);
            }
            if (levelsUp == 0)
                nameLength += int(word.size());
        }
        for (const QString& word : words) {
            for (QChar c : word)
                index.characters.add(c.unicode(), leaf, levelsUp);
        }
    }
    index.nameLengths.append(quint16(std::min(nameLength, 65535)));
}

void AddLeaf(CategoryIndex& index, SuggestionBuilder& words, const QString& id,
             const QString& plainPath) {
    const QStringList levels = plainPath.split(QChar(tf::LevelMark));
    IndexedLeaf leaf;
    leaf.id = id;
    leaf.path = CategoryPathText(plainPath, {});
    leaf.foldedPath = FoldForSearch(leaf.path);
    leaf.nameStart = leaf.path.size() - levels.last().size();
    const QString& top = levels.first();
    auto topIndex = words.topLevelIds.constFind(top);
    if (topIndex == words.topLevelIds.constEnd()) {
        topIndex = words.topLevelIds.insert(top, int(index.topLevels.size()));
        index.topLevels.append(top);
        index.channelTopLevels.append(IsChannelTopLevel(top));
    }
    leaf.topLevel = *topIndex;
    QStringList folded;
    for (const QString& level : levels)
        folded.append(FoldForSearch(level));
    IndexLeafWords(words, int(index.leaves.size()), folded);
    index.leafById.insert(id, int(index.leaves.size()));
    index.leaves.append(std::move(leaf));
}

void ResolvePart(QList<TableLeaf>& leaves, QSet<QString>& seen, QStringView part,
                 QHash<QString, QString>& prefixes, const QString& prefixTable) {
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
        if (seen.contains(id))
            continue; // the lookup stops at the first record of an id
        const LeafRecord leaf = FindLeafRecord(record, QStringView(id));
        if (!leaf.complete)
            continue;
        auto prefix = prefixes.constFind(leaf.prefixKey);
        if (prefix == prefixes.constEnd()) {
            // Not a record of the table: the lookup's own search says what it finds.
            prefix = prefixes.insert(leaf.prefixKey, LookupPrefix(prefixTable, leaf.prefixKey));
        }
        const QString plain = *prefix + DecodeTableText(leaf.leafText);
        if (plain.isEmpty())
            continue;
        seen.insert(id);
        leaves.append({id, plain});
    }
}

// Every record of the PrefixTable, read in one pass: a stored prefix text holds no record
// start, so the records are the stretches between record starts, and the first record of a
// key is the one the lookup finds. The stretch after the last start has no end and gives
// nothing, as in the lookup. A key that holds a record start itself is left to the lookup.
QHash<QString, QString> PrefixRecords(const QString& prefixTable) {
    QHash<QString, QString> prefixes;
    const QChar start(tf::PrefixKeyStart);
    const QChar keyEnd(tf::PrefixKeyEnd);
    const QStringView table(prefixTable);
    qsizetype at = table.indexOf(start);
    while (at >= 0) {
        const qsizetype next = table.indexOf(start, at + 1);
        if (next < 0)
            break;
        const QStringView record = table.mid(at + 1, next - at - 1);
        at = next;
        const qsizetype end = record.indexOf(keyEnd);
        if (end < 0)
            continue;
        const QString key = record.left(end).toString();
        if (!prefixes.contains(key))
            prefixes.insert(key, DecodeTableText(record.mid(end + 1)));
    }
    return prefixes;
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

qsizetype KeyHeap(const QString& key) {
    return key.capacity() * 2;
}

qsizetype KeyHeap(quint32) {
    return 0;
}

qsizetype KeyHeap(char16_t) {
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

QList<TableLeaf> ResolvableLeaves(const CategoryTableTexts& tables) {
    QList<TableLeaf> leaves;
    QSet<QString> seen;
    QHash<QString, QString> prefixes = PrefixRecords(tables.prefixTable);
    for (const QString& part : tables.leafParts)
        ResolvePart(leaves, seen, part, prefixes, tables.prefixTable);
    return leaves;
}

CategoryIndex BuildCategoryIndex(const CategoryTableTexts& tables) {
    CategoryIndex index;
    SuggestionBuilder words;
    for (const TableLeaf& leaf : ResolvableLeaves(tables))
        AddLeaf(index, words, leaf.id, leaf.plainPath);
    RankPaths(index);
    qsizetype length = 0;
    for (const IndexedLeaf& leaf : index.leaves)
        length += leaf.foldedPath.size() + 1;
    index.foldedPaths.reserve(length);
    index.pathStarts.reserve(index.leaves.size() + 1);
    for (const IndexedLeaf& leaf : index.leaves) {
        index.pathStarts.append(index.foldedPaths.size());
        index.foldedPaths += leaf.foldedPath + QLatin1Char('\n');
    }
    index.pathStarts.append(index.foldedPaths.size());
    const int leafCount = int(index.leaves.size());
    SuggestionIndex& s = index.suggestion;
    s.words = words.words.finish(leafCount);
    s.wordIds = std::move(words.words.ids);
    s.pairs = words.pairs.finish(leafCount);
    s.pairIds = std::move(words.pairs.ids);
    s.characters = words.characters.finish(leafCount);
    s.characterIds = std::move(words.characters.ids);
    s.nameLengths = std::move(words.nameLengths);
    s.levelCounts = std::move(words.levelCounts);
    s.longestWord = words.longestWord;
    return index;
}

qsizetype CategoryIndexBytes(const CategoryIndex& index) {
    auto text = [](const QString& s) { return qsizetype(sizeof(QString) + s.capacity() * 2); };
    auto table = [](const PostingTable& t) {
        return t.offsets.capacity() * qsizetype(sizeof(quint32)) +
               t.postings.capacity() * qsizetype(sizeof(WordPosting)) +
               t.weights.capacity() * qsizetype(sizeof(float));
    };
    // A hash node holds its key and value beside a few words of bookkeeping.
    auto hash = [](const auto& h) {
        qsizetype bytes = 0;
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            bytes += qsizetype(sizeof(it.key())) + KeyHeap(it.key()) + 16;
        return bytes;
    };
    qsizetype bytes = 0;
    for (const IndexedLeaf& leaf : index.leaves)
        bytes += sizeof(IndexedLeaf) + text(leaf.id) + text(leaf.path) + text(leaf.foldedPath);
    bytes += hash(index.leafById) + text(index.foldedPaths) +
             index.pathStarts.capacity() * qsizetype(sizeof(qsizetype));
    const SuggestionIndex& s = index.suggestion;
    bytes += hash(s.wordIds) + hash(s.pairIds) + hash(s.characterIds);
    bytes += table(s.words) + table(s.pairs) + table(s.characters);
    bytes += s.nameLengths.capacity() * qsizetype(sizeof(quint16)) + s.levelCounts.capacity();
    return bytes;
}

} // namespace limu
