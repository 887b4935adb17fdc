// The maker's side under load, on loopback: table files a second through nginx and through
// limu-dataserver alone, reports a second into SQLite and into PostgreSQL (each with the count
// acknowledged and the count stored, which must be equal), and the bytes that one query and
// one batch of 200 take on the wire with gzip, against the same requests without it. Bounded
// in count and time; every server is started here and stopped at the end.
#include "bench/bench_tables.h"
#include "query/server_protocol.h"
#include "query/table_format.h"
#include "tests/tools/nginx_server.h"
#include "tests/tools/postgresql_server.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"
#include "tests/tools/test_certificates.h"
#include "tools/common/gbk.h"
#include "tools/dataserver/report_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace limu;

namespace {

const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);
const QString ShippedConfig = QStringLiteral(LIMU_SOURCE_DIR "/tools/deploy/limu-nginx.conf");

constexpr int Connections = 8;
constexpr int LimitMs = 10000;

struct Load {
    int sent = 0;
    int answered = 0;
    int acknowledged = 0; // answers the check accepted
    qint64 received = 0;  // bytes, heads included
    double seconds = 0;
};

struct Target {
    quint16 port = 0;
    QString authority; // a CA file: the connections speak TLS and trust it
};

// Keeps Connections keep-alive connections busy, each sending its next request once the last
// answer is in (on a new connection when the server ended the last one), until count requests
// are answered or LimitMs has passed.
Load RunLoad(const Target& target, int count, const std::function<QByteArray(int)>& request,
             const std::function<bool(const QByteArray&)>& accepted) {
    Load load;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    const auto more = [&] { return load.sent < count && clock.elapsed() < LimitMs; };
    std::function<void()> open = [&] {
        auto* socket = new QSslSocket(&loop);
        auto input = std::make_shared<QByteArray>();
        const auto sendNext = [&, socket] {
            if (more())
                socket->write(request(load.sent++));
            else if (load.answered == load.sent)
                loop.quit();
        };
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, input, sendNext] {
            *input += socket->readAll();
            for (;;) {
                const qsizetype end = input->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = input->left(end + 4);
                const QByteArray lengthText = test::HeaderValue(head, "Content-Length");
                const qsizetype length = lengthText.isNull() ? 0 : lengthText.toLongLong();
                if (input->size() < end + 4 + length)
                    return;
                load.received += end + 4 + length;
                ++load.answered;
                if (head.startsWith("HTTP/1.1 200") && accepted(input->mid(end + 4, length)))
                    ++load.acknowledged;
                input->remove(0, end + 4 + length);
                if (test::HeaderValue(head, "Connection").compare("close", Qt::CaseInsensitive) ==
                    0) {
                    socket->disconnect();
                    socket->deleteLater();
                    if (more())
                        open();
                    else if (load.answered == load.sent)
                        loop.quit();
                    return;
                }
                sendNext();
            }
        });
        QObject::connect(socket, &QSslSocket::connected, socket, [socket, sendNext, &target] {
            if (target.authority.isEmpty())
                sendNext();
        });
        QObject::connect(socket, &QSslSocket::encrypted, socket, sendNext);
        if (target.authority.isEmpty()) {
            socket->connectToHost(QHostAddress::LocalHost, target.port);
        } else {
            QSslConfiguration tls = socket->sslConfiguration();
            tls.addCaCertificates(target.authority);
            socket->setSslConfiguration(tls);
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), target.port);
        }
    };
    for (int i = 0; i < Connections; ++i)
        open();
    QTimer::singleShot(LimitMs + 5000, &loop, &QEventLoop::quit); // a lost answer ends it too
    loop.exec();
    load.seconds = double(clock.elapsed()) / 1000;
    return load;
}

QByteArray Get(const QByteArray& target, bool gzip) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           (gzip ? QByteArray("Accept-Encoding: gzip, deflate\r\n") : QByteArray()) + "\r\n";
}

QByteArray TableTarget(int i) {
    const int file = i % (table_format::LeafTablePartCount + 1);
    const QLatin1String name =
        file == 0 ? table_format::PrefixTableFile : table_format::LeafTablePartFiles[file - 1];
    return "/plsplm/" + QByteArray(name.data(), name.size()) + protocol::TablePrimaryQuery.data();
}

void PrintRequests(const char* what, const Load& load) {
    std::printf("| table files, %s | %d in %.2f s: **%.0f requests/s**, %.1f MB/s on the wire |\n",
                what, load.answered, load.seconds, load.answered / load.seconds,
                double(load.received) / load.seconds / 1e6);
}

void PrintReports(const char* what, const Load& load, qsizetype stored) {
    std::printf("| reports into %s | %d in %.2f s: **%.0f reports/s**; %d acknowledged, %lld "
                "stored%s |\n",
                what, load.answered, load.seconds, load.answered / load.seconds, load.acknowledged,
                static_cast<long long>(stored), stored == load.acknowledged ? "" : " **(differ)**");
}

// Bytes received and sent for one request on a connection of its own: head and body.
qint64 WireBytes(quint16 port, const QByteArray& target, bool gzip) {
    const QByteArray request = Get(target, gzip);
    const auto answer = test::RawGet(
        port, target, gzip ? QByteArray("Accept-Encoding: gzip, deflate\r\n") : QByteArray());
    return request.size() + answer.headers.size() + answer.body.size();
}

void PrintWire(quint16 port, const bench::BenchTables& tables) {
    // What the program asks of the data server; item pages and category pages come from the
    // marketplace and are not counted.
    const QByteArray single = protocol::RulePath.data() + QByteArray("?j=bench") +
                              protocol::SingleQueryRules.primaryQuery.data();
    const QByteArray batch = protocol::RulePath.data() + QByteArray("?j=bench") +
                             protocol::BatchRules.primaryQuery.data();
    const auto bytes = [port](const QByteArray& path, bool gzip) {
        return WireBytes(port, '/' + path, gzip);
    };
    const auto table = [](int file) { return TableTarget(file).mid(1); };
    qint64 query[2][2] = {};   // [id in part 1, id in part 4][gzip]
    qint64 batchBytes[2] = {}; // [gzip]
    for (int gzip = 0; gzip < 2; ++gzip) {
        qint64 partBytes[table_format::LeafTablePartCount];
        for (int part = 0; part < table_format::LeafTablePartCount; ++part)
            partBytes[part] = bytes(table(part + 1), gzip);
        const qint64 prefix = bytes(table(0), gzip);
        query[0][gzip] = bytes(single, gzip) + prefix + partBytes[0];
        query[1][gzip] = bytes(single, gzip) + prefix + partBytes[0] + partBytes[1] + partBytes[2] +
                         partBytes[3];
        // 200 items whose ids are spread over the parts as the leaves are: each item fetches
        // the parts after the first up to its own, afresh.
        batchBytes[gzip] = bytes(batch, gzip) + prefix + partBytes[0];
        const int leaves = int(tables.records.size());
        for (int item = 0; item < 200; ++item) {
            const qsizetype leaf = qsizetype(item) * leaves / 200;
            const int part = tables.records[leaf].part;
            for (int later = 1; later <= part; ++later)
                batchBytes[gzip] += partBytes[later];
        }
    }
    const auto row = [](const char* what, qint64 plain, qint64 gzipped) {
        std::printf("| %s | %.1f KB without gzip, %.1f KB with: **%.3f** of the bytes |\n", what,
                    double(plain) / 1024, double(gzipped) / 1024, double(gzipped) / double(plain));
    };
    row("one query, id in LeafTable part 1", query[0][0], query[0][1]);
    row("one query, id in LeafTable part 4", query[1][0], query[1][1]);
    row("a batch of 200, ids spread like the leaves", batchBytes[0], batchBytes[1]);
}

bool WriteTables(const QString& folder, const bench::BenchTables& tables) {
    bool ok = true;
    const auto write = [&](QLatin1String name, const QString& text) {
        const std::optional<QByteArray> gbk = tools::StorableGbk(text);
        ok = ok && gbk && test::WriteFile(folder + QLatin1Char('/') + name, *gbk);
    };
    write(table_format::PrefixTableFile, tables.texts.prefixTable);
    for (int part = 0; part < table_format::LeafTablePartCount; ++part)
        write(table_format::LeafTablePartFiles[part], tables.texts.parts[size_t(part)]);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir temp;
    const QString site = temp.filePath(QStringLiteral("site"));
    const bench::BenchTables& tables = bench::Tables();
    if (!test::WriteSampleSite(site) || !WriteTables(site + QStringLiteral("/plsplm"), tables)) {
        std::fprintf(stderr, "cannot write the site\n");
        return 1;
    }
    std::printf("tables from %s; %d connections, at most %d s a figure\n\n",
                qPrintable(tables.source), Connections, LimitMs / 1000);
    std::printf("| figure | measured |\n|---|---|\n");

    const QString sqlite = temp.filePath(QStringLiteral("reports.sqlite"));
    test::ServerProcess dataServer;
    if (!dataServer.start(ServerTool,
                          {QStringLiteral("--data"), site, QStringLiteral("--db"), sqlite})) {
        std::fprintf(stderr, "limu-dataserver did not start\n");
        return 1;
    }
    const auto anyAnswer = [](const QByteArray&) { return true; };
    const auto tableRequest = [](int i) { return Get(TableTarget(i), true); };
    PrintRequests("limu-dataserver alone",
                  RunLoad({dataServer.port(), {}}, 20000, tableRequest, anyAnswer));

    std::unique_ptr<test::NginxServer> nginx;
    test::TestCertificates certificates;
    if (test::NginxServer::missing().isEmpty() && test::OpensslMissing().isEmpty()) {
        const QString exported = temp.filePath(QStringLiteral("static"));
        QProcess exporter;
        exporter.start(ServerTool,
                       {QStringLiteral("--data"), site, QStringLiteral("--export"), exported});
        exporter.waitForFinished(60000);
        const QString tls = temp.filePath(QStringLiteral("tls"));
        QDir().mkpath(tls);
        nginx = std::make_unique<test::NginxServer>();
        if (exporter.exitCode() != 0 || !test::MakeTestCertificates(tls, &certificates) ||
            !nginx->start(ShippedConfig, {exported, tls, dataServer.port()})) {
            std::fprintf(stderr, "nginx did not start\n");
            return 1;
        }
        PrintRequests("nginx, http",
                      RunLoad({nginx->httpPort(), {}}, 20000, tableRequest, anyAnswer));
        PrintRequests("nginx, https", RunLoad({nginx->httpsPort(), certificates.authority}, 20000,
                                              tableRequest, anyAnswer));
    } else {
        std::printf("| table files, nginx | not measured: %s |\n",
                    qPrintable(test::NginxServer::missing() + test::OpensslMissing()));
    }

    const auto taken = [](const QByteArray& body) {
        return test::FromGbk(body).contains(protocol::ReportTakenMarker);
    };
    const auto report = [](int i) {
        return Get("/errlm.asp?id=" + QByteArray::number(600000000000LL + i) +
                       "&lmid=50010850&ws=s&f=2",
                   false);
    };
    const Load intoSqlite = RunLoad({dataServer.port(), {}}, 3000, report, taken);
    PrintReports("SQLite (each commit flushed to disk)", intoSqlite,
                 tools::ReportStore(sqlite).count());

    if (test::PostgresqlServer::missing().isEmpty()) {
        test::PostgresqlServer database;
        test::ServerProcess reportServer;
        if (!database.start(true) ||
            !reportServer.start(ServerTool, {QStringLiteral("--data"), site, QStringLiteral("--db"),
                                             database.url()})) {
            std::fprintf(stderr, "PostgreSQL or its limu-dataserver did not start\n");
            return 1;
        }
        const Load intoPostgresql = RunLoad({reportServer.port(), {}}, 3000, report, taken);
        PrintReports("PostgreSQL (durable commits)", intoPostgresql,
                     tools::ReportStore(database.url()).count());
    } else {
        std::printf("| reports into PostgreSQL | not measured: %s |\n",
                    qPrintable(test::PostgresqlServer::missing()));
    }

    PrintWire(dataServer.port(), tables);
    std::printf("| limu-dataserver's peak resident memory over the run | %.1f MB |\n",
                double(dataServer.peakResidentKb()) / 1024);
    return 0;
}
