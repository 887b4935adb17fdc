// Speed and size of the 查找类目 index on tables of the whole tree: building it, a word search
// over every leaf in its worst cases, one suggestion, and the memory it holds; each time next to
// a raw scan of the same texts in the same run. Then the suggestion's quality on the real titles
// of the saved item pages, the only real titles with their category the project has.
#include "bench/bench_tables.h"
#include "bench/ratio_reporter.h"
#include "query/category_index.h"
#include "query/category_search.h"
#include "query/category_suggest.h"
#include "query/table_format.h"
#include "text/gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace tf = limu::table_format;

namespace {

limu::CategoryTableTexts TableTexts() {
    const auto& texts = limu::bench::Tables().texts;
    limu::CategoryTableTexts tables;
    tables.prefixTable = texts.prefixTable;
    for (size_t part = 0; part < tables.leafParts.size(); ++part)
        tables.leafParts[part] = texts.parts[part];
    return tables;
}

const limu::CategoryIndex& Index() {
    static const limu::CategoryIndex index = limu::BuildCategoryIndex(TableTexts());
    return index;
}

// Titles written for the benchmark: long ones with brands, model numbers and selling phrases,
// as sellers write them.
const QStringList& Titles() {
    static const QStringList titles = {
        QStringLiteral("2020新款韩版宽松显瘦真丝连衣裙女夏季中长款碎花裙子包邮"),
        QStringLiteral("XX品牌男士修身弹力牛仔裤 秋冬加绒加厚直筒长裤 正品 A2020-31"),
        QStringLiteral("低帮篮球鞋男 实战减震防滑耐磨 学生运动鞋 官方旗舰店 AB1234-001"),
        QStringLiteral("西湖龙井 明前特级绿茶 2020新茶 礼盒装 250g 顺丰包邮"),
        QStringLiteral("不锈钢保温杯 男女士便携大容量车载水杯 500ml 一件代发"),
        QStringLiteral("儿童自行车 3-6-8岁男孩女孩宝宝脚踏单车 带辅助轮 厂家直销"),
        QStringLiteral("XX Pro 5G全网通 智能手机 8GB+256GB 官方正品 分期免息"),
        QStringLiteral("猫粮 成猫幼猫通用型 英短蓝猫 天然粮 10kg 包邮 特价"),
    };
    return titles;
}

void BuildIndex(benchmark::State& state) {
    const limu::CategoryTableTexts tables = TableTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(limu::BuildCategoryIndex(tables));
}

// The floor of anything that reads the five texts: one pass that finds every record.
void ScanTables(benchmark::State& state) {
    const limu::CategoryTableTexts tables = TableTexts();
    for (auto _ : state) {
        qsizetype records = 0;
        for (const QString& part : tables.leafParts) {
            for (qsizetype at = part.indexOf(QChar(tf::RecordSeparator)); at >= 0;
                 at = part.indexOf(QChar(tf::RecordSeparator), at + 1))
                ++records;
        }
        records += tables.prefixTable.count(QChar(tf::PrefixKeyStart));
        benchmark::DoNotOptimize(records);
    }
}

const QStringList& SearchTexts() {
    // Every multi-level leaf; thousands of leaves; a frequent word; nothing; an id.
    static const QStringList texts = {QStringLiteral("==>"), QStringLiteral("其"),
                                      QStringLiteral("配件"), QStringLiteral("不存在的词"),
                                      QStringLiteral("50010850")};
    return texts;
}

void Search(benchmark::State& state) {
    const QString& text = SearchTexts()[state.range(0)];
    const limu::CategoryIndex& index = Index();
    int total = 0;
    for (auto _ : state) {
        const limu::CategorySearch search = limu::FindCategories(index, text);
        total = search.total;
        benchmark::DoNotOptimize(search);
    }
    state.counters["matches"] = total;
}

// The floor of a search over every leaf: a plain indexOf in each path, nothing kept.
void ScanPaths(benchmark::State& state) {
    const limu::CategoryIndex& index = Index();
    const QString text = QStringLiteral("不存在的词");
    for (auto _ : state) {
        int hits = 0;
        for (const limu::IndexedLeaf& leaf : index.leaves)
            hits += leaf.foldedPath.indexOf(text) >= 0;
        benchmark::DoNotOptimize(hits);
    }
}

void Suggest(benchmark::State& state) {
    const limu::CategoryIndex& index = Index();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(limu::SuggestCategories(index, Titles()[i]));
        i = (i + 1) % Titles().size();
    }
}

BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanTables)->Unit(benchmark::kMillisecond);
BENCHMARK(Search)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(Suggest)->Unit(benchmark::kMillisecond);

using limu::bench::RatioReporter;

void PrintRatio(const RatioReporter& reporter, const QString& what, const QString& measured,
                const QString& baseline, double goalMs) {
    const double m = reporter.nsPerIteration.value(measured, -1);
    const double b = reporter.nsPerIteration.value(baseline, -1);
    if (m < 0 || b <= 0)
        return;
    std::printf("%-36s %8.3f ms  %6.2fx %s", qPrintable(what), m / 1e6, m / b,
                qPrintable(baseline));
    if (goalMs > 0)
        std::printf("   goal < %.0f ms: %s", goalMs, m / 1e6 < goalMs ? "met" : "MISSED");
    std::printf("\n");
}

// Resident bytes of this process, from the kernel's own count.
qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

void PrintMemory() {
    const limu::CategoryTableTexts tables = TableTexts();
    qint64 textBytes = tables.prefixTable.size() * 2;
    for (const QString& part : tables.leafParts)
        textBytes += part.size() * 2;
    const qint64 before = ResidentBytes();
    auto index = std::make_unique<limu::CategoryIndex>(limu::BuildCategoryIndex(tables));
    const qint64 after = ResidentBytes();
    const qint64 counted = limu::CategoryIndexBytes(*index);
    std::printf("index: %lld leaves; heap counted %.1f MB, resident growth %.1f MB; the five "
                "table texts %.1f MB: %.2fx (counted) %.2fx (resident)\n",
                static_cast<long long>(index->leaves.size()), counted / 1e6, (after - before) / 1e6,
                textBytes / 1e6, double(counted) / double(textBytes),
                double(after - before) / double(textBytes));
}

struct PageTitle {
    QString title;
    QString id;
};

// The title and the category id of each saved item page, one per item.
QList<PageTitle> PageTitles() {
    QList<PageTitle> found;
    const QDir pages(
        QFileInfo(limu::bench::CategoryExportPath()).dir().filePath(QStringLiteral("pages")));
    const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    const QRegularExpression cid(QStringLiteral("[^r]cid\\s*:\\s*'(\\d+)'"));
    const QRegularExpression categoryId(QStringLiteral("categoryId\\W{0,4}(\\d+)"));
    const QRegularExpression suffix(
        QStringLiteral("\\s*-\\s*(淘宝网|tmall\\.com天猫|天猫Tmall\\.com)\\s*$"));
    for (const QString& name : pages.entryList(QDir::Files, QDir::Name)) {
        QFile file(pages.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray bytes = file.readAll();
        QString text = QString::fromUtf8(bytes);
        if (text.contains(QChar(0xFFFD))) // a GBK page
            text = limu::DecodeGbk(bytes);
        const auto t = title.match(text);
        auto id = cid.match(text);
        if (!id.hasMatch())
            id = categoryId.match(text);
        if (!t.hasMatch() || !id.hasMatch())
            continue;
        PageTitle page{t.captured(1).remove(suffix).trimmed(), id.captured(1)};
        const bool again = std::any_of(found.cbegin(), found.cend(), [&](const PageTitle& p) {
            return p.title == page.title && p.id == page.id;
        });
        if (!again)
            found.append(page);
    }
    return found;
}

// The tree-only baseline the suggestion is measured against: every word of the tree and every
// pair of characters the title holds, weighed by rarity alone, summed over every level of a
// leaf's path; no selling phrases dropped, no channel branch set back.
QList<int> BaselineSuggest(const limu::CategoryIndex& index, const QString& title) {
    const limu::SuggestionIndex& s = index.suggestion;
    const QString text = limu::FoldForSearch(title);
    QList<float> scores(index.leaves.size(), 0.0f);
    QList<int> seenWords;
    for (qsizetype at = 0; at < text.size(); ++at) {
        for (qsizetype length = 1; length <= s.longestWord && at + length <= text.size();
             ++length) {
            const int id = s.wordIds.value(text.mid(at, length), -1);
            if (id < 0 || seenWords.contains(id))
                continue;
            seenWords.append(id);
            for (const limu::WordPosting& posting : s.words.of(id))
                scores[posting.leaf] += s.words.weights[id];
        }
    }
    QList<int> seenPairs;
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        const quint32 pair = quint32(text[at].unicode()) << 16 | text[at + 1].unicode();
        const int id = s.pairIds.value(pair, -1);
        if (id < 0 || seenPairs.contains(id))
            continue;
        seenPairs.append(id);
        for (const limu::WordPosting& posting : s.pairs.of(id))
            scores[posting.leaf] += s.pairs.weights[id];
    }
    QList<int> order;
    for (int leaf = 0; leaf < int(scores.size()); ++leaf) {
        if (scores[leaf] > 0)
            order.append(leaf);
    }
    const qsizetype five = std::min<qsizetype>(order.size(), 5);
    std::partial_sort(order.begin(), order.begin() + five, order.end(),
                      [&](int a, int b) { return scores[a] > scores[b]; });
    order.resize(five);
    return order;
}

struct Quality {
    int titles = 0;
    int first = 0;
    int inFive = 0;
    int topFirst = 0;
};

void Count(Quality& quality, const limu::CategoryIndex& index, const QList<int>& ranked,
           int right) {
    ++quality.titles;
    quality.first += !ranked.isEmpty() && ranked[0] == right;
    quality.inFive += ranked.contains(right);
    quality.topFirst +=
        !ranked.isEmpty() && index.leaves[ranked[0]].topLevel == index.leaves[right].topLevel;
}

void PrintQuality() {
    const limu::CategoryIndex& index = Index();
    const QList<PageTitle> titles = PageTitles();
    if (titles.isEmpty()) {
        std::printf("quality: no saved item pages with a title and a category id\n");
        return;
    }
    Quality suggested;
    Quality baseline;
    for (const PageTitle& page : titles) {
        const int right = index.leafById.value(page.id, -1);
        QList<int> ranked;
        for (const limu::CategorySuggestion& suggestion :
             limu::SuggestCategories(index, page.title))
            ranked.append(suggestion.leaf);
        const QList<int> base = BaselineSuggest(index, page.title);
        std::printf("  %s  suggestion rank %lld, baseline rank %lld: %s\n", qPrintable(page.id),
                    static_cast<long long>(ranked.indexOf(right) + 1),
                    static_cast<long long>(base.indexOf(right) + 1), qPrintable(page.title));
        if (right < 0)
            continue; // not in the tables: nothing to be right about
        Count(suggested, index, ranked, right);
        Count(baseline, index, base, right);
    }
    for (const auto& [name, q] : {std::pair("suggestion", suggested), {"baseline", baseline}}) {
        std::printf("%-10s on %d real titles (saved pages): exact leaf first %d, within five %d, "
                    "top level first %d\n",
                    name, q.titles, q.first, q.inFive, q.topFirst);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("tables built from %s\n", qPrintable(limu::bench::Tables().source));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, QStringLiteral("build the index"), QStringLiteral("BuildIndex"),
               QStringLiteral("ScanTables"), 0);
    const char* const names[] = {"search \"==>\" (every multi-level)", "search \"其\"",
                                 "search \"配件\"", "search, no match", "search an id"};
    for (int i = 0; i < 5; ++i)
        PrintRatio(reporter, QString::fromUtf8(names[i]), QStringLiteral("Search/%1").arg(i),
                   QStringLiteral("ScanPaths"), 20);
    PrintRatio(reporter, QStringLiteral("one suggestion"), QStringLiteral("Suggest"),
               QStringLiteral("ScanPaths"), 5);
    PrintMemory();
    PrintQuality();
    return 0;
}
