#include "query/category_suggest.h"

#include <algorithm>

namespace limu {

namespace {

// Phrases that sellers put into titles to sell, not to say what the item is.
const char16_t* const SellingPhrases[] = {
    u"包邮",     u"免邮", u"新款", u"新品",   u"正品",     u"代购", u"特价", u"热卖",
    u"热销",     u"爆款", u"同款", u"促销",   u"清仓",     u"限时", u"秒杀", u"折扣",
    u"特惠",     u"优惠", u"官方", u"旗舰店", u"旗舰",     u"专柜", u"专卖", u"现货",
    u"批发",     u"厂家", u"直销", u"直供",   u"一件代发", u"正版", u"授权", u"顺丰",
    u"买一送一", u"送礼", u"大促", u"直播",   u"网红",     u"爆品", u"原装", u"品牌"};

// How much a match weighs by how far above the leaf's own name it stands.
constexpr float LevelWeights[] = {1.0f, 0.5f, 0.35f, 0.25f};
// A pair of characters says less than a whole word of a name.
constexpr float PairShare = 0.3f;
// A word of one character says less than a longer one.
constexpr float SingleCharacterShare = 0.25f;
// A word inside a longer word of the title says little of its own.
constexpr float InsideShare = 0.3f;
// A single character shared with a name says least.
constexpr float CharacterShare = 0.12f;
// A channel branch gives way to the ordinary branch that holds the same names.
constexpr float ChannelShare = 0.3f;
// A leaf whose whole own name the title holds is what the title names.
constexpr float WholeNameBonus = 1.5f;

float LevelWeight(int levelsUp) {
    return LevelWeights[std::min(levelsUp, int(std::size(LevelWeights)) - 1)];
}

bool IsLatinOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsHan(QChar c) {
    return (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF) ||
           (c.unicode() >= 0xF900 && c.unicode() <= 0xFAFF);
}

struct TitleWord {
    int id;
    qsizetype at;
    int length;
};

// A title names what the item is mostly at its end ("不锈钢保温杯" is a cup), so later words
// weigh a little more. Blanked selling phrases at the end do not count as title.
float TitlePlaceWeight(const TitleWord& word, const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    if (end == 0)
        return 1.0f;
    return 0.8f + 0.4f * float(word.at + word.length) / float(end);
}

// A word of the tree counts where the title holds it whole: not across a blank, and not cut
// out of a longer run of Latin letters and digits (a model number holds many short ones).
QList<TitleWord> WordsOfTitle(const SuggestionIndex& index, const QString& text) {
    QList<TitleWord> words;
    const qsizetype n = text.size();
    for (qsizetype at = 0; at < n; ++at) {
        if (text[at] == u' ')
            continue;
        if (IsLatinOrDigit(text[at]) && at > 0 && IsLatinOrDigit(text[at - 1]))
            continue;
        const qsizetype longest = std::min<qsizetype>(index.longestWord, n - at);
        for (qsizetype length = 1; length <= longest; ++length) {
            const QChar last = text[at + length - 1];
            if (last == u' ')
                break;
            if (IsLatinOrDigit(last) && at + length < n && IsLatinOrDigit(text[at + length]))
                continue;
            if (length == 1 && !IsHan(last))
                continue;
            const auto found = index.wordIds.constFind(text.mid(at, length));
            if (found == index.wordIds.constEnd())
                continue;
            words.append({*found, at, int(length)});
        }
    }
    return words;
}

// A word inside a longer one the title holds is mostly part of that one's meaning: "篮球鞋"
// names shoes, not balls.
bool InsideLongerWord(const TitleWord& word, const QList<TitleWord>& words) {
    return std::any_of(words.cbegin(), words.cend(), [&](const TitleWord& w) {
        return w.length > word.length && word.at >= w.at &&
               word.at + word.length <= w.at + w.length;
    });
}

QList<TitleWord> PairsOfTitle(const SuggestionIndex& index, const QString& text) {
    QList<TitleWord> pairs;
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (!IsHan(text[at]) || !IsHan(text[at + 1]))
            continue;
        const quint32 pair = quint32(text[at].unicode()) << 16 | text[at + 1].unicode();
        const auto found = index.pairIds.constFind(pair);
        if (found == index.pairIds.constEnd())
            continue;
        if (std::none_of(pairs.cbegin(), pairs.cend(),
                         [&](const TitleWord& p) { return p.id == *found; }))
            pairs.append({*found, at, 2});
    }
    return pairs;
}

// The characters that no matched word holds: a word's characters have said their part.
QList<TitleWord> CharactersOfTitle(const SuggestionIndex& index, const QString& text,
                                   const QList<TitleWord>& words) {
    QList<TitleWord> characters;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!IsHan(text[at]))
            continue;
        const TitleWord here{0, at, 1};
        if (InsideLongerWord(here, words))
            continue;
        const auto found = index.characterIds.constFind(text[at].unicode());
        if (found == index.characterIds.constEnd())
            continue;
        if (std::none_of(characters.cbegin(), characters.cend(),
                         [&](const TitleWord& c) { return c.id == *found; }))
            characters.append({*found, at, 1});
    }
    return characters;
}

// A word counts once for a leaf, where it stands nearest the leaf's own name: a path that
// repeats a name ("不锈钢==>不锈钢") says it no louder.
template <typename Seen>
void ScoreBestLevel(PostingRange postings, float weight, QList<float>& scores, Seen seen) {
    int leaf = -1;
    float counted = 0;
    for (const WordPosting& posting : postings) {
        const float here = weight * LevelWeight(int(posting.levelsUp));
        if (int(posting.leaf) != leaf) {
            leaf = int(posting.leaf);
            counted = 0;
        }
        if (here > counted) {
            scores[leaf] += here - counted;
            counted = here;
        }
        seen(posting);
    }
}

bool Holds(PostingRange postings, int leaf) {
    const WordPosting* at =
        std::lower_bound(postings.begin(), postings.end(), leaf,
                         [](const WordPosting& p, int l) { return int(p.leaf) < l; });
    return at != postings.end() && int(at->leaf) == leaf;
}

QStringList ReasonsFor(const SuggestionIndex& index, int leaf, const QString& text,
                       const QList<TitleWord>& words, const QList<TitleWord>& pairs) {
    QStringList reasons;
    QList<TitleWord> hits;
    for (const TitleWord& word : words) {
        if (Holds(index.words.of(word.id), leaf))
            hits.append(word);
    }
    // Pairs say why only where no whole word does: inside a word they repeat it.
    for (const TitleWord& pair : pairs) {
        const bool inWord = std::any_of(hits.cbegin(), hits.cend(), [&](const TitleWord& w) {
            return pair.at >= w.at && pair.at + 2 <= w.at + w.length;
        });
        if (!inWord && Holds(index.pairs.of(pair.id), leaf))
            hits.append(pair);
    }
    std::sort(hits.begin(), hits.end(),
              [](const TitleWord& a, const TitleWord& b) { return a.at < b.at; });
    for (const TitleWord& hit : hits) {
        const QString shown = text.mid(hit.at, hit.length);
        if (!reasons.contains(shown))
            reasons.append(shown);
    }
    return reasons;
}

} // namespace

QString SuggestionText(const QString& title) {
    QString text = FoldForSearch(title);
    for (const char16_t* phrase : SellingPhrases) {
        const QStringView view(phrase);
        qsizetype at = text.indexOf(view);
        while (at >= 0) {
            text.replace(at, view.size(), QString(view.size(), u' '));
            at = text.indexOf(view, at + view.size());
        }
    }
    return text;
}

QList<CategorySuggestion> SuggestCategories(const CategoryIndex& index, const QString& title,
                                            int count) {
    const SuggestionIndex& s = index.suggestion;
    const QString text = SuggestionText(title);
    const QList<TitleWord> words = WordsOfTitle(s, text);
    const QList<TitleWord> pairs = PairsOfTitle(s, text);
    const int leafCount = int(index.leaves.size());
    QList<float> scores(leafCount, 0.0f);
    QList<int> nameWordCharacters(leafCount, 0);
    QList<int> nameCharacters(leafCount, 0); // by pairs: an overlap counts twice

    QList<int> counted;
    for (const TitleWord& word : words) {
        if (counted.contains(word.id))
            continue; // a word said twice says no more
        counted.append(word.id);
        float weight = s.words.weights[word.id];
        if (word.length == 1)
            weight *= SingleCharacterShare;
        if (InsideLongerWord(word, words))
            weight *= InsideShare;
        weight *= TitlePlaceWeight(word, text);
        ScoreBestLevel(s.words.of(word.id), weight, scores, [&](const WordPosting& posting) {
            if (posting.levelsUp == 0)
                nameWordCharacters[posting.leaf] += word.length;
        });
    }
    for (const TitleWord& pair : pairs) {
        const float weight = s.pairs.weights[pair.id] * PairShare;
        ScoreBestLevel(s.pairs.of(pair.id), weight, scores, [&](const WordPosting& posting) {
            if (posting.levelsUp == 0)
                nameCharacters[posting.leaf] += 2;
        });
    }
    for (const TitleWord& character : CharactersOfTitle(s, text, words)) {
        const float weight = s.characters.weights[character.id] * CharacterShare;
        ScoreBestLevel(s.characters.of(character.id), weight, scores, [](const WordPosting&) {});
    }

    QList<int> candidates;
    for (int leaf = 0; leaf < leafCount; ++leaf) {
        if (scores[leaf] <= 0)
            continue;
        const int nameLength = std::max(int(s.nameLengths[leaf]), 1);
        const int matched = nameWordCharacters[leaf] + nameCharacters[leaf] / 2;
        const float covered = std::min(1.0f, float(matched) / float(nameLength));
        float score = scores[leaf] * (0.6f + 0.4f * covered);
        if (nameWordCharacters[leaf] >= nameLength)
            score *= WholeNameBonus;
        if (index.channelTopLevels[index.leaves[leaf].topLevel])
            score *= ChannelShare;
        scores[leaf] = score;
        candidates.append(leaf);
    }
    const auto better = [&](int a, int b) {
        if (scores[a] != scores[b])
            return scores[a] > scores[b];
        if (s.levelCounts[a] != s.levelCounts[b])
            return s.levelCounts[a] < s.levelCounts[b];
        return a < b;
    };
    const qsizetype shown = std::min<qsizetype>(candidates.size(), std::max(count, 0));
    std::partial_sort(candidates.begin(), candidates.begin() + shown, candidates.end(), better);

    QList<CategorySuggestion> suggestions;
    for (qsizetype i = 0; i < shown; ++i) {
        const int leaf = candidates[i];
        suggestions.append({leaf, scores[leaf], ReasonsFor(s, leaf, text, words, pairs)});
    }
    return suggestions;
}

} // namespace limu
