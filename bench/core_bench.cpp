// Speed of the routines every query runs on the texts it fetched: the category lookup on
// tables of the whole tree, rule parsing and the marker cut on a large page. Each is measured
// next to a raw scan of the same text in the same run, and the figure printed is the ratio,
// so that a noisy machine moves both alike.
#include "bench/bench_tables.h"
#include "bench/ratio_reporter.h"
#include "query/category_tables.h"
#include "query/rule_table.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "text/gbk.h"
#include "text/marker_cuts.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace tf = limu::table_format;

namespace {

// Ids spread evenly over one part, so that an iteration costs what an average id costs.
QStringList IdsOfPart(int part, int count) {
    QStringList all;
    for (const auto& record : limu::bench::Tables().records) {
        if (record.part == part)
            all.append(record.id);
    }
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(all[qsizetype(i) * all.size() / count]);
    return ids;
}

QString LeafKey(const QString& id) {
    return QChar(tf::RecordSeparator) + id + QChar(tf::IdEnd);
}

// What the lookup does with the texts in hand: the record in the part, its prefix, both
// halves decoded and joined.
QString PathOf(const QString& partText, const QString& prefixTable, const QString& id) {
    const limu::LeafRecord record = limu::FindLeafRecord(partText, id);
    if (!record.found || !record.complete)
        return {};
    return limu::CategoryPathText(limu::LookupPrefix(prefixTable, record.prefixKey),
                                  limu::DecodeTableText(record.leafText));
}

void Lookup(benchmark::State& state) {
    const int part = int(state.range(0));
    const auto& tables = limu::bench::Tables();
    const QString& text = tables.texts.parts[size_t(part)];
    const QStringList ids = IdsOfPart(part, 64);
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PathOf(text, tables.texts.prefixTable, ids[i]));
        i = (i + 1) % ids.size();
    }
}

void RawScan(benchmark::State& state) {
    const int part = int(state.range(0));
    const QStringView text(limu::bench::Tables().texts.parts[size_t(part)]);
    QStringList keys;
    for (const QString& id : IdsOfPart(part, 64))
        keys.append(LeafKey(id));
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.indexOf(keys[i]));
        i = (i + 1) % keys.size();
    }
}

// Pairs as the data server writes them: a marker or an address, then its slot.
QString RuleBody(qsizetype minimumSize) {
    QString body = QStringLiteral("get_lm2#99#");
    for (int slot = 0; body.size() < minimumSize || slot < 100; ++slot) {
        body += QStringLiteral("<meta name=\"microscope-data\" content=\"%1\">#%2#")
                    .arg(slot)
                    .arg(slot % 100);
    }
    return body;
}

// Counting the separators: the least any reading of the pairs must do.
qsizetype SeparatorCount(QStringView body) {
    qsizetype count = 0;
    for (qsizetype at = body.indexOf(u'#'); at >= 0; at = body.indexOf(u'#', at + 1))
        ++count;
    return count;
}

void ParseRules(benchmark::State& state) {
    const QString body = RuleBody(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(limu::ParseRuleTable(body));
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size() * 2);
}

void ScanRules(benchmark::State& state) {
    const QString body = RuleBody(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SeparatorCount(body));
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size() * 2);
}

// A 500 KB page whose category id stands near its end, behind a "cid" inside "rcid" as on
// the marketplace's desktop pages, so that the cut reads the whole page.
QString LargePage() {
    QString page;
    const QString filler = QStringLiteral(
        "<div class=\"tb-item-info\"><span data-spm=\"1000983\">宝贝详情 规格参数</span></div>\n");
    while (page.size() < 500 * 1024 / 2)
        page += filler;
    page += QStringLiteral("rcid             : '50074001',\n cid              : '50012654',\n");
    return page;
}

const QString FirstMarker = QStringLiteral(" cid");
const QString SecondMarker = QStringLiteral(": '");
const QString EndMarker = QStringLiteral("'");

void CutPage(benchmark::State& state) {
    const QString page = LargePage();
    if (limu::ThreeMarkerCut(page, FirstMarker, SecondMarker, EndMarker) !=
        QLatin1String("50012654"))
        state.SkipWithError("the cut misses the category id");
    for (auto _ : state)
        benchmark::DoNotOptimize(limu::ThreeMarkerCut(page, FirstMarker, SecondMarker, EndMarker));
}

void ScanPage(benchmark::State& state) {
    const QString page = LargePage();
    for (auto _ : state)
        benchmark::DoNotOptimize(QStringView(page).indexOf(FirstMarker));
}

// A table file as the data server sends it: part 1 in GBK.
QByteArray GbkTableFile() {
    QStringEncoder encoder("GBK");
    return encoder.encode(limu::bench::Tables().texts.parts[0]);
}

void DecodeGbkTable(benchmark::State& state) {
    const QByteArray bytes = GbkTableFile();
    QStringDecoder check("GBK");
    if (limu::DecodeGbk(bytes) != QString(check.decode(bytes)))
        state.SkipWithError("the table-driven decoder reads the file differently");
    for (auto _ : state)
        benchmark::DoNotOptimize(limu::DecodeGbk(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void ConvertGbkTable(benchmark::State& state) {
    const QByteArray bytes = GbkTableFile();
    for (auto _ : state) {
        QStringDecoder decoder("GBK");
        benchmark::DoNotOptimize(QString(decoder.decode(bytes)));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

BENCHMARK(Lookup)->Arg(0)->Arg(3);
BENCHMARK(RawScan)->Arg(0)->Arg(3);
BENCHMARK(ParseRules)->Arg(0)->Arg(1 << 19); // 100 slots; 1 MB (UTF-16)
BENCHMARK(ScanRules)->Arg(0)->Arg(1 << 19);
BENCHMARK(CutPage);
BENCHMARK(ScanPage);
BENCHMARK(DecodeGbkTable);
BENCHMARK(ConvertGbkTable);

using limu::bench::RatioReporter;

void PrintRatio(const RatioReporter& reporter, const char* what, const char* measured,
                const char* baseline, double goalRatio, double goalNs,
                const char* baselineName = "its raw scan") {
    const double m = reporter.nsPerIteration.value(QLatin1String(measured), -1);
    const double b = reporter.nsPerIteration.value(QLatin1String(baseline), -1);
    if (m < 0 || b <= 0)
        return;
    const double ratio = m / b;
    std::printf("%-34s %7.2fx %-15s %10.1f us each", what, ratio, baselineName, m / 1000);
    if (goalRatio > 0) {
        const bool met = ratio <= goalRatio && (goalNs <= 0 || m <= goalNs);
        std::printf("   goal <= %.0fx%s: %s", goalRatio, goalNs > 0 ? ", < 1 ms" : "",
                    met ? "met" : "MISSED");
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("tables built from %s\n", qPrintable(limu::bench::Tables().source));
    for (int part = 0; part < 4; ++part) {
        std::printf("  part %d: %lld characters\n", part + 1,
                    static_cast<long long>(limu::bench::Tables().texts.parts[size_t(part)].size()));
    }
    std::printf("  part 1 in GBK: %lld bytes\n", static_cast<long long>(GbkTableFile().size()));
    // Every timed id must resolve to the path the builder meant.
    for (const auto& record : limu::bench::Tables().records) {
        if (record.part != 0 && record.part != 3)
            continue;
        const auto& texts = limu::bench::Tables().texts;
        if (PathOf(texts.parts[size_t(record.part)], texts.prefixTable, record.id) != record.path) {
            std::fprintf(stderr, "id %s resolves wrongly\n", qPrintable(record.id));
            return 2;
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    PrintRatio(reporter, "lookup, ids in part 1", "Lookup/0", "RawScan/0", 3, 1e6);
    PrintRatio(reporter, "lookup, ids in part 4", "Lookup/3", "RawScan/3", 3, 1e6);
    PrintRatio(reporter, "ParseRuleTable, 100 slots", "ParseRules/0", "ScanRules/0", 0, 0);
    PrintRatio(reporter, "ParseRuleTable, 1 MB body", "ParseRules/524288", "ScanRules/524288", 0,
               0);
    PrintRatio(reporter, "ThreeMarkerCut, 500 KB page", "CutPage", "ScanPage", 0, 0);
    PrintRatio(reporter, "GBK decode, part 1 table file", "DecodeGbkTable", "ConvertGbkTable", 1, 0,
               "the converter");
    benchmark::Shutdown();
    return 0;
}
