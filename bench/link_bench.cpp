// The program on an emulated network link, driven through its real main window: the single
// query (ids in LeafTable parts 1 and 4, as the first query of a run and as a later one) and
// a batch of 200 items, at 20 Mbit/s with a 30 ms round trip and at 4 Mbit/s with 60 ms.
// limu-dataserver serves tables of the whole category tree, a marketplace stand-in serves
// item pages of 50-300 KB, and a throttling proxy between them and the program counts every
// byte and request. Each figure is printed next to the lower bound of its case, computed from
// the answers of this same run.
//   link_bench [check] [query] [batch]   default: all three
#include "bench/bench_tables.h"
#include "bench/link_figures.h"
#include "bench/link_site.h"
#include "bench/program_window.h"
#include "query/server_protocol.h"
#include "query/table_format.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

namespace limu::bench {

namespace {

namespace tf = table_format;

// The speed holds for each direction separately, and the round trip covers both ways. An odd
// number of query runs gives Median a true middle value.
struct Setting {
    double megabits;
    int roundTripMs;
    int queryRuns; // fresh runs of the program for each query case
};
constexpr Setting Settings[] = {{20, 30, 5}, {4, 60, 3}};

QString SettingName(const Setting& setting) {
    return QStringLiteral("%1 Mbit/s, %2 ms").arg(setting.megabits).arg(setting.roundTripMs);
}

// The fixed locale keeps the grouping the same on every machine: 1234567 gives "1,234,567".
QString Grouped(qint64 value) {
    return QLocale(QLocale::English).toString(value);
}

// Fewer decimals as the value grows: 45600000 gives "45.6 ms", 2340000000 gives "2.34 s" and
// 12300000000 gives "12.3 s".
QString Duration(qint64 ns) {
    if (ns >= 10000000000)
        return QStringLiteral("%1 s").arg(double(ns) / 1e9, 0, 'f', 1);
    if (ns >= 1000000000)
        return QStringLiteral("%1 s").arg(double(ns) / 1e9, 0, 'f', 2);
    return QStringLiteral("%1 ms").arg(double(ns) / 1e6, 0, 'f', 1);
}

// Takes a copy because it sorts. The list must not be empty. Nine values give the fifth; an even
// count gives the upper of the two middle ones, so two values give the larger.
template <typename T> T Median(QList<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The path comes without its leading slash, which is added here. Needs are looked up by this key
// among the answers seen, so it has to be built by the same function as the keys made from logged
// exchanges.
QByteArray DataKey(const QString& path) {
    return ResourceKey(DataFront, "/" + path.toLatin1());
}

// Parts count from 0 here and from 1 in printed names: "part 4" is index 3.
QByteArray PartKey(int part) {
    return DataKey(protocol::Folder + tf::LeafTablePartFiles[part]);
}

QByteArray PrefixKey() {
    return DataKey(protocol::Folder + tf::PrefixTableFile);
}

// What a single query's result depends on: the rules, the item page, the PrefixTable and the
// one part that holds the category.
QList<QByteArray> QueryNeeds(const LinkSite& site, const Item& item) {
    return {DataKey(protocol::RulePath), ResourceKey(PageFront, site.itemTarget(item)), PrefixKey(),
            PartKey(item.part)};
}

// What a batch's results depend on: the rules, the PrefixTable, each part that holds one of
// the categories (once), and every item page.
QList<QByteArray> BatchNeeds(const LinkSite& site) {
    QList<QByteArray> needs = {DataKey(protocol::RulePath), PrefixKey()};
    // The set drops repeats: items in parts 0, 3, 3 and 0 add two table keys. With 200 items
    // spread over four parts the list has 2 + 4 + 200 = 206 keys.
    std::set<int> parts;
    for (const Item& item : site.batchItems())
        parts.insert(item.part);
    for (const int part : parts)
        needs.append(PartKey(part));
    for (const Item& item : site.batchItems())
        needs.append(ResourceKey(PageFront, site.itemTarget(item)));
    return needs;
}

// Runs one case and counts what crossed the link meanwhile. The wall time runs to the return
// of `run`, from its call or, for a batch, from its first request (the time its file dialog
// is open is the user's).
LinkFigures Measure(LinkSite& site, const std::function<void()>& run, bool fromFirstRequest) {
    // The proxy's log and connection count only grow here, so the run is measured as the
    // difference from these marks. Nothing else may use the link while it runs.
    const qsizetype from = site.proxy().exchanges().size();
    const int connectionsBefore = site.proxy().connections();
    const qint64 startNs = MonotonicNs();
    run();
    // Read before the log is copied and counted, so that work stays out of the wall time.
    const qint64 endNs = MonotonicNs();
    const QList<Exchange> log = site.proxy().exchanges();
    LinkFigures figures = CountExchanges(log, from);
    figures.connections = site.proxy().connections() - connectionsBefore;
    // With a call at 100 ms, a first request at 350 ms and a return at 2350 ms, a batch is given
    // 2000 ms, not 2250. If nothing was requested there is no entry at from, and the time of the
    // call is used instead.
    figures.wallNs = endNs - (fromFirstRequest && log.size() > from ? log[from].sentNs : startNs);
    return figures;
}

// One address per line; throughLink chooses between addresses that lead through the proxy and
// those that go straight to the server. The file is closed when list goes out of scope, so its
// content is written out before the caller uses the path. The path comes back even if the file
// could not be opened.
QString WriteList(const QString& path, const LinkSite& site, bool throughLink) {
    QFile list(path);
    if (list.open(QIODevice::WriteOnly)) {
        for (const Item& item : site.batchItems())
            list.write(site.itemAddress(item, throughLink).toUtf8() + "\r\n");
    }
    return path;
}

// Compares by position. value() gives an empty string past the end, so a result list that is too
// short counts each missing row as wrong instead of reading out of range.
int WrongPaths(const QStringList& shown, const QList<Item>& items) {
    int wrong = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        wrong += shown.value(i) != items[i].path ? 1 : 0;
    return wrong;
}

// A case measured in one or more runs, with the resources its result depends on.
struct Case {
    QString name;
    QList<QByteArray> needs;
    QList<LinkFigures> runs;
    qsizetype logFrom = 0; // for the batch: where its exchanges begin in the log
    // Needs the program holds already from an earlier query of the run: the bound charges
    // their conditional request and its answer "304 Not Modified", not the full answer.
    QList<QByteArray> revalidated = {};
};

// Runs the measurements against one site, which it only refers to and which must outlive it. The
// public steps each set the link's shape themselves and put back the default one at the end, so
// they can run in any order.
class LinkBench {
public:
    LinkBench(LinkSite& site, const QString& listFolder)
        : site_(site)
        , listFolder_(listFolder) {}

    int wrong() const { return wrong_; }

    void checkProxy();
    void runSetting(const Setting& setting, bool queries, bool batch);

private:
    void compareQueries();
    void compareBatches();
    void checkEmulation();
    qint64 plainClientInTurn(const QStringList& addresses);
    void printCases(const Setting& setting, const QList<Case>& cases);
    void printPaths(const Case& batch);

    LinkSite& site_;
    QString listFolder_;
    // Adds up wrong query results, wrong batch rows and cases without a bound over all steps; Run
    // turns it into the exit code.
    int wrong_ = 0;
};

// The proxy's own cost: the same work straight to the servers and through the proxy with no
// throttling; then how closely the emulated link meets the bound for a client that does
// nothing but fetch, in turn, the answers a part-4 query needs.
void LinkBench::checkProxy() {
    site_.setShape(LinkShape{});
    compareQueries();
    compareBatches();
    // Comes last because it leaves the link in the shape of the last setting, while the two
    // comparisons need it without throttling. The reset below undoes that.
    checkEmulation();
    site_.setShape(LinkShape{});
}

void LinkBench::compareQueries() {
    // Items 2 and 3 lie in the same table part, the one the printed lines call part 4.
    const Item& item = site_.queryItems()[2];
    ProgramWindow direct(site_.dataServerBase(false));
    ProgramWindow proxied(site_.dataServerBase(true));
    QList<qint64> directNs;
    QList<qint64> proxiedNs;
    // The two windows take turns, so a change in the machine's load during the loop touches both
    // lists alike. Ten runs less the first leave nine, whose median is the fifth.
    for (int run = 0; run < 10; ++run) {
        const qint64 startNs = MonotonicNs();
        // The comparison adds 1 for a wrong path and 0 for a right one.
        wrong_ += direct.query(site_.itemAddress(item, false)) != item.path;
        const qint64 middleNs = MonotonicNs();
        wrong_ += proxied.query(site_.itemAddress(item, true)) != item.path;
        if (run > 0) { // the first run of each opens its connections
            directNs.append(middleNs - startNs);
            proxiedNs.append(MonotonicNs() - middleNs);
        }
    }
    const qint64 directMedian = Median(directNs);
    const qint64 proxiedMedian = Median(proxiedNs);
    std::printf("without throttling, a query (id in part 4) straight to the servers %s, "
                "through the proxy %s (%+.1f ms), median of %lld\n",
                qPrintable(Duration(directMedian)), qPrintable(Duration(proxiedMedian)),
                double(proxiedMedian - directMedian) / 1e6,
                static_cast<long long>(directNs.size()));
}

void LinkBench::compareBatches() {
    const QString directList = WriteList(listFolder_ + QStringLiteral("/direct.txt"), site_, false);
    const QString proxiedList =
        WriteList(listFolder_ + QStringLiteral("/proxied.txt"), site_, true);
    QList<qint64> directNs;
    QList<qint64> proxiedNs;
    qint64 cpuNs = 0;
    qint64 bytes = 0;
    for (int run = 0; run < 2; ++run) {
        {
            // The inner block destroys this window before the proxied one is built, so the two
            // never run side by side. Both are built before their clock starts, which leaves
            // program start out of the times.
            ProgramWindow direct(site_.dataServerBase(false));
            const qint64 startNs = MonotonicNs();
            wrong_ += WrongPaths(direct.batch(directList), site_.batchItems());
            directNs.append(MonotonicNs() - startNs);
        }
        ProgramWindow proxied(site_.dataServerBase(true));
        // CPU time and bytes are read right before and after the proxied batch and summed over
        // both runs; 500 ms spent on 40 MB would print as 12.50 ms per MB.
        const qint64 cpuBeforeNs = site_.linkThreadCpuNs();
        const qint64 bytesBefore = site_.proxy().bytes();
        const qint64 startNs = MonotonicNs();
        wrong_ += WrongPaths(proxied.batch(proxiedList), site_.batchItems());
        proxiedNs.append(MonotonicNs() - startNs);
        cpuNs += site_.linkThreadCpuNs() - cpuBeforeNs;
        bytes += site_.proxy().bytes() - bytesBefore;
    }
    // The faster of the two runs stands for each side, as Median of two values would return the
    // slower one. A direct 4.0 s against a proxied 4.4 s prints as +10.0%.
    const qint64 directBest = *std::min_element(directNs.begin(), directNs.end());
    const qint64 proxiedBest = *std::min_element(proxiedNs.begin(), proxiedNs.end());
    std::printf("without throttling, a batch of 200 straight to the servers %s, through the "
                "proxy %s (%+.1f%%), best of 2; the proxy's thread spent %.0f ms of CPU on "
                "%.1f MB (%.2f ms per MB)\n",
                qPrintable(Duration(directBest)), qPrintable(Duration(proxiedBest)),
                100.0 * double(proxiedBest - directBest) / double(directBest), double(cpuNs) / 1e6,
                double(bytes) / 1e6, double(cpuNs) / 1e6 / (double(bytes) / 1e6));
}

void LinkBench::checkEmulation() {
    const Item& item = site_.queryItems()[2];
    const QString data = site_.dataServerBase(true);
    const QString ruleRequest = data + protocol::RulePath + protocol::InstallationIdKey +
                                QStringLiteral("bench") + protocol::SingleQueryRules.primaryQuery;
    // The order matters: the first address goes to the data server and the second to the page
    // server, and plainClientInTurn uses these two to open its connections. The last entry, index
    // 3, is part 4.
    const QStringList inTurn = {
        ruleRequest, site_.itemAddress(item, true),
        data + protocol::Folder + tf::PrefixTableFile + protocol::TablePrimaryQuery,
        data + protocol::Folder + tf::LeafTablePartFiles[3] + protocol::TablePrimaryQuery};
    QList<qint64> unthrottled;
    // Relies on the link having no throttling yet; the loop over the settings below changes its
    // shape.
    for (int run = 0; run < 3; ++run)
        unthrottled.append(plainClientInTurn(inTurn));
    QString line = QStringLiteral("a plain client fetching the four answers of a part-4 query in "
                                  "turn, connections open (median of 3): %1 without throttling")
                       .arg(Duration(Median(unthrottled)));
    for (const Setting& setting : Settings) {
        const LinkShape shape = SymmetricLink(setting.megabits, setting.roundTripMs);
        site_.setShape(shape);
        QList<double> ratios;
        QList<qint64> walls;
        qint64 boundNs = 0;
        for (int run = 0; run < 3; ++run) {
            const qsizetype from = site_.proxy().exchanges().size();
            const qint64 wallNs = plainClientInTurn(inTurn);
            const QList<Exchange> log = site_.proxy().exchanges().mid(from);
            QList<QByteArray> needs;
            // The client makes two opening requests and then the four timed ones, so the last four
            // log entries are the timed ones: with six entries the loop starts at index 2. Taking
            // the keys from the log makes them match the targets that were really requested.
            for (qsizetype i = log.size() - inTurn.size(); i < log.size(); ++i)
                needs.append(ResourceKey(log[i].front, log[i].target));
            // Each ratio uses the bound of its own run, while the printed bound is that of the
            // last run. A wall time of 410 ms against 400 ms gives 1.025x.
            boundNs = Bound(needs, FullAnswers(log, {}), shape).ns;
            ratios.append(double(wallNs) / double(boundNs));
            walls.append(wallNs);
        }
        line += QStringLiteral("; %1: %2 against a bound of %3, %4x")
                    .arg(SettingName(setting), Duration(Median(walls)), Duration(boundNs))
                    .arg(Median(ratios), 0, 'f', 3);
    }
    std::printf("%s\n", qPrintable(line));
}

// Fetches the addresses one after the other with a plain network access manager whose
// connections are open already; the time from the first request to the last answer.
qint64 LinkBench::plainClientInTurn(const QStringList& addresses) {
    // A manager of its own for each call, so no connection is carried over from an earlier run or
    // another link shape. It has no cache unless one is set, so the timed loop fetches the first
    // two addresses over the network again.
    QNetworkAccessManager network;
    const auto fetch = [&network](const QString& address) {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(address))));
        QEventLoop loop;
        // The reply reports its end from the event loop, after get() has returned, so connecting
        // here does not miss it. The signal also comes after a failed request, which ends the wait
        // too.
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->readAll();
    };
    fetch(addresses[0]); // opens a connection to each server
    fetch(addresses[1]);
    const qint64 startNs = MonotonicNs();
    for (const QString& address : addresses)
        fetch(address);
    return MonotonicNs() - startNs;
}

void LinkBench::runSetting(const Setting& setting, bool queries, bool batch) {
    if (!queries && !batch)
        return;
    const LinkShape shape = SymmetricLink(setting.megabits, setting.roundTripMs);
    site_.setShape(shape);
    QList<Case> cases;
    if (queries) {
        const QList<Item>& items = site_.queryItems();
        for (int part : {0, 2}) { // items[part] and items[part + 1] lie in the same part
            Case first{QStringLiteral("query, part %1, first").arg(items[part].part + 1),
                       QueryNeeds(site_, items[part]),
                       {},
                       0};
            Case later{QStringLiteral("query, part %1, later").arg(items[part].part + 1),
                       QueryNeeds(site_, items[part + 1]),
                       {},
                       0,
                       {PrefixKey(), PartKey(items[part + 1].part)}};
            for (int run = 0; run < setting.queryRuns; ++run) {
                ProgramWindow program(site_.dataServerBase(true));
                for (Case* query : {&first, &later}) {
                    const Item& item = items[part + (query == &later ? 1 : 0)];
                    query->runs.append(Measure(
                        site_,
                        [&] {
                            wrong_ += program.query(site_.itemAddress(item, true)) != item.path;
                        },
                        false));
                }
            }
            cases.append(first);
            cases.append(later);
        }
    }
    if (batch) {
        const QString list = WriteList(listFolder_ + QStringLiteral("/link.txt"), site_, true);
        Case run{QStringLiteral("batch of 200"), BatchNeeds(site_), {}, 0};
        ProgramWindow program(site_.dataServerBase(true));
        run.logFrom = site_.proxy().exchanges().size();
        run.runs.append(Measure(
            site_, [&] { wrong_ += WrongPaths(program.batch(list), site_.batchItems()); }, true));
        cases.append(run);
    }
    printCases(setting, cases);
    if (batch)
        printPaths(cases.last());
    site_.setShape(LinkShape{});
}

void LinkBench::printCases(const Setting& setting, const QList<Case>& cases) {
    const QHash<QByteArray, Exchange> full = FullAnswers(site_.proxy().exchanges(), {DataFront});
    const QHash<QByteArray, Exchange> notModified =
        NotModifiedAnswers(site_.proxy().exchanges(), {DataFront});
    const LinkShape shape = SymmetricLink(setting.megabits, setting.roundTripMs);
    std::printf("\n%s each way (round trip %d ms, %d ms each way; a new connection pays one "
                "round trip before its first request)\n",
                qPrintable(QStringLiteral("%1 Mbit/s").arg(setting.megabits)), setting.roundTripMs,
                setting.roundTripMs / 2);
    std::printf("(bound: the needed requests one after another, each with its round trip; "
                "transfer: their bytes at the bandwidth alone)\n");
    std::printf("%-26s %9s %9s %7s %9s  %11s %11s %7s  %5s %5s %6s  %5s\n", "case (runs)", "wall",
                "bound", "ratio", "transfer", "bytes", "bound", "ratio", "reqs", "bound", "ratio",
                "conns");
    for (const Case& each : cases) {
        QHash<QByteArray, Exchange> answers = full;
        for (const QByteArray& key : each.revalidated) {
            answers.remove(key);
            if (notModified.contains(key))
                answers.insert(key, notModified.value(key));
        }
        const LowerBound bound = Bound(each.needs, answers, shape);
        if (!bound.unseen.isEmpty()) {
            ++wrong_;
            std::printf("%s: never answered in full (or, held, as not modified): %s\n",
                        qPrintable(each.name), bound.unseen.join(", ").constData());
            continue;
        }
        QList<qint64> walls;
        QList<qint64> bytes;
        QList<int> requests;
        QList<int> connections;
        for (const LinkFigures& run : each.runs) {
            walls.append(run.wallNs);
            bytes.append(run.bytes);
            requests.append(run.requests);
            connections.append(run.connections);
        }
        const qint64 wall = Median(walls);
        const QString name = QStringLiteral("%1 (%2)").arg(each.name).arg(each.runs.size());
        std::printf("%-26s %9s %9s %6.2fx %9s  %11s %11s %6.2fx  %5d %5d %5.2fx  %5d\n",
                    qPrintable(name), qPrintable(Duration(wall)), qPrintable(Duration(bound.ns)),
                    double(wall) / double(bound.ns), qPrintable(Duration(bound.transferNs)),
                    qPrintable(Grouped(Median(bytes))), qPrintable(Grouped(bound.bytes)),
                    double(Median(bytes)) / double(bound.bytes), Median(requests), bound.requests,
                    double(Median(requests)) / bound.requests, Median(connections));
    }
}

// Requests and bytes of the batch by path, and the statuses answered.
void LinkBench::printPaths(const Case& batch) {
    struct PathFigures {
        int requests = 0;
        qint64 bytes = 0;
        QMap<int, int> statuses;
    };
    // The map lists the paths in sorted order, and its operator[] creates a zeroed entry the first
    // time a path turns up.
    QMap<QByteArray, PathFigures> paths;
    const QList<Exchange> log = site_.proxy().exchanges().mid(batch.logFrom);
    for (const Exchange& exchange : log) {
        PathFigures& figures = paths[exchange.path()];
        ++figures.requests;
        figures.bytes += exchange.upBytes + exchange.downBytes;
        // Key 0 collects the exchanges that got no answer. It sorts before the real statuses, so a
        // line may read "2 x cut off, 198 x 200".
        ++figures.statuses[exchange.answered() ? exchange.status : 0];
    }
    std::printf("  the batch by path:%18s %11s  answers\n", "reqs", "bytes");
    for (auto path = paths.cbegin(); path != paths.cend(); ++path) {
        QStringList statuses;
        for (auto status = path->statuses.cbegin(); status != path->statuses.cend(); ++status) {
            statuses.append(QStringLiteral("%1 x %2")
                                .arg(status.value())
                                .arg(status.key() == 0 ? QStringLiteral("cut off")
                                                       : QString::number(status.key())));
        }
        std::printf("  %-30s %5d %11s  %s\n", path.key().constData(), path->requests,
                    qPrintable(Grouped(path->bytes)),
                    qPrintable(statuses.join(QStringLiteral(", "))));
    }
}

int Run(const QStringList& steps) {
    if (!QFileInfo::exists(CategoryExportPath())) {
        std::printf("link: skipped, %s not found (the link figures need the real tables)\n",
                    qPrintable(CategoryExportPath()));
        return 0;
    }
    LinkSite site;
    if (const limu::Status started = site.start(); !started.ok()) {
        std::fprintf(stderr, "link: %s\n", qPrintable(started.error));
        return 2;
    }
    std::printf("tables built by limu-tables from %s, served by limu-dataserver; %s\n",
                qPrintable(site.treeSource()), qPrintable(site.pageSummary()));
    QTemporaryDir lists;
    LinkBench bench(site, lists.path());
    if (steps.contains(QStringLiteral("check")))
        bench.checkProxy();
    for (const Setting& setting : Settings) {
        bench.runSetting(setting, steps.contains(QStringLiteral("query")),
                         steps.contains(QStringLiteral("batch")));
    }
    if (bench.wrong())
        std::printf("%d results were wrong or could not be bounded\n", bench.wrong());
    return bench.wrong() ? 1 : 0;
}

} // namespace

} // namespace limu::bench

int main(int argc, char** argv) {
    // Makes Qt show its own file dialog, built from widgets in this process, instead of the
    // platform's. The batch opens such a dialog, so this has to be set before any window exists.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    // Read from the application object, which has already taken out the options Qt handles itself;
    // mid(1) drops the program's name.
    QStringList steps = app.arguments().mid(1);
    const QStringList known = {QStringLiteral("check"), QStringLiteral("query"),
                               QStringLiteral("batch")};
    // All steps are checked before any work starts, so a misspelt one ends the program at once and
    // not after minutes of measuring.
    for (const QString& step : steps) {
        if (!known.contains(step)) {
            std::fprintf(stderr, "usage: link_bench [check] [query] [batch]\n");
            return 2;
        }
    }
    if (steps.isEmpty())
        steps = known;
    // Each line appears as soon as it is complete, also when the output goes to a file or pipe.
    // This must come before the first output to stdout.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return limu::bench::Run(steps);
}
