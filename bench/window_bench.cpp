// The single query and the batch through the real main window, against a loopback data
// server serving tables of the whole category tree.
//   window_bench query   each answer delayed by 50 ms; prints wall time / sum of the delays,
//                        then the bytes of a first and a later query with table validators
//   window_bench batch   200 items, no delay; prints wall and CPU time per item, requests and
//                        bytes
#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "bench/bench_process.h"
#include "bench/bench_tables.h"
#include "limu/config.h"
#include "query/table_format.h"
#include "tests/support/test_http_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>

namespace tf = limu::table_format;
using limu::test::HttpRequest;
using limu::test::HttpResponse;

namespace {

QByteArray Gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString RuleBody() {
    return QStringLiteral("get_lm2#99#g_config#0# cid : '#1#'#2#<title>#9#</title>#11#-淘宝网#15#");
}

QString ItemPage(const QString& categoryId, int itemId) {
    return QStringLiteral("<html><head><title>宝贝%1-淘宝网</title></head><body><script>"
                          "var g_config = { rcid : '50074001', cid : '%2', };</script>"
                          "</body></html>")
        .arg(itemId)
        .arg(categoryId);
}

// The data server and the marketplace on one loopback server; the item page's category is
// the one its id names in `categories`.
struct Site {
    limu::test::TestHttpServer server;
    QStringList categories;
    int delayMs = 0;

    limu::test::HttpHandler fixed(QByteArray body) {
        return [this, body](const HttpRequest&) {
            HttpResponse response = HttpResponse::bytes(body, "text/plain");
            response.delayMs = delayMs;
            return response;
        };
    }
    // The tables, with ETag and Last-Modified (answering conditional requests) or without.
    void serveTables(bool validators) {
        const auto& tables = limu::bench::Tables();
        const auto table = [&](const QString& text) {
            limu::test::HttpHandler handler = fixed(Gbk(text));
            return validators ? limu::test::Revalidating(handler) : handler;
        };
        server.route(QByteArray("/plsplm/") + tf::PrefixTableFile.data(),
                     table(tables.texts.prefixTable));
        for (int part = 0; part < tf::LeafTablePartCount; ++part) {
            server.route(QByteArray("/plsplm/") + tf::LeafTablePartFiles[part].data(),
                         table(tables.texts.parts[size_t(part)]));
        }
    }

    bool listen() {
        server.route("/plsplm/get_lm2.asp", fixed(Gbk(RuleBody())));
        serveTables(false);
        server.route("/item.htm", [this](const HttpRequest& request) {
            const int id = QUrlQuery(QString::fromUtf8(request.query))
                               .queryItemValue(QStringLiteral("id"))
                               .toInt();
            HttpResponse response =
                HttpResponse::bytes(Gbk(ItemPage(categories.value(id), id)), "text/html");
            response.delayMs = delayMs;
            return response;
        });
        return server.listen();
    }
    QString item(int id) const { return server.url(QStringLiteral("/item.htm?id=%1").arg(id)); }
};

QString PathOf(const QString& id) {
    for (const auto& record : limu::bench::Tables().records) {
        if (record.id == id)
            return record.path;
    }
    return {};
}

// An id of the part, from the middle of it.
QString IdInPart(int part) {
    QStringList ids;
    for (const auto& record : limu::bench::Tables().records) {
        if (record.part == part)
            ids.append(record.id);
    }
    return ids.value(ids.size() / 2);
}

void PointAt(limu::Session& session, const Site& site) {
    limu::config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    limu::config::Active().ReportBase = site.server.base();
    session.state.PrimaryServerBase = site.server.base();
    session.state.FallbackServerBase = site.server.base();
    session.state.InstallationId = QStringLiteral("bench");
    session.state.LoginWindowOpenCount = 99;
}

int Query() {
    Site site;
    site.delayMs = 50;
    const QStringList ids = {IdInPart(0), IdInPart(3)};
    site.categories = ids;
    if (!site.listen())
        return 2;
    limu::Session session;
    PointAt(session, site);
    limu::MainWindow window(session);
    window.SetIdle();
    window.show();
    Ui::Form1& ui = window.controls();

    std::printf("tables built from %s\n", qPrintable(limu::bench::Tables().source));
    int failures = 0;
    for (int item = 0; item < ids.size(); ++item) {
        QList<double> ratios;
        int requests = 0;
        for (int run = 0; run < 7; ++run) {
            ui.Text2->setText(site.item(item));
            site.server.clearLog();
            QElapsedTimer wall;
            wall.start();
            ui.Command7->click(); // returns when the query has ended
            const double ms = double(wall.nsecsElapsed()) / 1e6;
            requests = site.server.total();
            ratios.append(ms / (requests * site.delayMs));
            if (ui.Label3->text() != QStringLiteral("商品类目：") + PathOf(ids[item]))
                ++failures;
        }
        // The same query with answers at once: what the program itself spends.
        site.delayMs = 0;
        QList<double> own;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer wall;
            wall.start();
            ui.Command7->click();
            own.append(double(wall.nsecsElapsed()) / 1e6);
        }
        site.delayMs = 50;
        std::sort(own.begin(), own.end());
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        std::printf("query, id in part %d: %d requests x %d ms; wall / delays = %.3f (median of "
                    "%lld, best %.3f)   goal <= 1.05: %s; without delays %.1f ms\n",
                    item == 0 ? 1 : 4, requests, site.delayMs, median,
                    static_cast<long long>(ratios.size()), ratios.first(),
                    median <= 1.05 ? "met" : "MISSED", own[own.size() / 2]);
    }

    // The bytes a query costs, first of the run and later, when the tables carry validators.
    site.delayMs = 0;
    site.serveTables(true);
    for (int item = 0; item < ids.size(); ++item) {
        session.keptAnswers.clear();
        ui.Text2->setText(site.item(item));
        qint64 bytes[2];
        int requests[2];
        for (int run = 0; run < 2; ++run) {
            site.server.clearLog();
            const qint64 before = site.server.bodyBytesSent();
            ui.Command7->click();
            bytes[run] = site.server.bodyBytesSent() - before;
            requests[run] = site.server.total();
            if (ui.Label3->text() != QStringLiteral("商品类目：") + PathOf(ids[item]))
                ++failures;
        }
        std::printf("query, id in part %d, tables with validators: first of the run %lld body "
                    "bytes in %d requests, a later one %lld in %d\n",
                    item == 0 ? 1 : 4, static_cast<long long>(bytes[0]), requests[0],
                    static_cast<long long>(bytes[1]), requests[1]);
    }
    if (failures)
        std::printf("%d queries showed a wrong path\n", failures);
    return failures ? 1 : 0;
}

int Batch() {
    constexpr int Items = 200;
    Site site;
    // Items spread evenly over the tree, so that they need parts 1 to 4 alike.
    const auto& records = limu::bench::Tables().records;
    for (int i = 0; i < Items; ++i)
        site.categories.append(records[qsizetype(i) * records.size() / Items].id);
    if (!site.listen())
        return 2;
    limu::Session session;
    PointAt(session, site);
    limu::MainWindow window(session);
    window.SetIdle();
    window.show();

    QTemporaryDir dir;
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    if (!list.open(QIODevice::WriteOnly))
        return 2;
    for (int i = 0; i < Items; ++i)
        list.write(site.item(i).toUtf8() + "\r\n");
    list.close();
    limu::SetMessageHandler([](const QString&, bool) { return limu::MessageAnswer::Ok; });

    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(list.fileName());
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    answer.start(5);
    QElapsedTimer wall;
    double cpuBefore = 0;
    // The clock starts once the list is chosen: the dialog's own time is the user's.
    QObject::connect(&site.server, &limu::test::TestHttpServer::requestReceived, &answer,
                     [&](const HttpRequest& request) {
                         if (request.path == "/plsplm/get_lm2.asp") {
                             wall.start();
                             cpuBefore = limu::bench::CpuSeconds();
                         }
                     });
    window.controls().Command2->click();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = limu::bench::CpuSeconds() - cpuBefore;

    int right = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* results = qobject_cast<limu::ResultsWindow*>(widget);
        if (!results || !results->isVisible())
            continue;
        const auto rows = results->rows();
        for (int i = 0; i < Items && i + 1 < rows.size(); ++i) {
            if (rows[i + 1].value(1) == PathOf(site.categories[i]))
                ++right;
        }
        results->setAttribute(Qt::WA_DeleteOnClose, false);
        delete results;
    }
    std::printf("tables built from %s\n", qPrintable(limu::bench::Tables().source));
    std::printf("batch of %d items: %.2f s wall, %.2f s CPU; per item %.1f ms wall, %.1f ms "
                "CPU; %d requests, %lld body bytes; %d of %d paths right\n",
                Items, seconds, cpu, 1000 * seconds / Items, 1000 * cpu / Items,
                site.server.total(), static_cast<long long>(site.server.bodyBytesSent()), right,
                Items);
    limu::SetMessageHandler(nullptr);
    return right == Items ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("query"))
        return Query();
    if (mode == QLatin1String("batch"))
        return Batch();
    std::fprintf(stderr, "usage: window_bench query|batch\n");
    return 2;
}
