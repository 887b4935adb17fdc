// The reference data server's report endpoint under load: for ten seconds, many reports at
// once from several clients. Every report sent is answered, every acknowledged report is in
// the store exactly once, and nothing is stored that was not acknowledged.
#include "tests/support/closed_port.h"
#include "tools/dataserver/report_store.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

using namespace limu;

class TestHostileReportLoad : public QObject {
    Q_OBJECT
private slots:
    void concurrentReportsAreAllStoredOnceAndAcknowledged();
};

void TestHostileReportLoad::concurrentReportsAreAllStoredOnceAndAcknowledged() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dbPath = dir.filePath(QStringLiteral("reports.sqlite"));
    const quint16 port = test::ClosedPort();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(LIMU_SERVER_TOOL),
                 {QStringLiteral("--data"), QStringLiteral(LIMU_SOURCE_DIR "/tools/demo/site"),
                  QStringLiteral("--db"), dbPath, QStringLiteral("--port"), QString::number(port)});
    QVERIFY(server.waitForStarted());
    const auto listening = [port] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    };
    QTRY_VERIFY_WITH_TIMEOUT(listening(), 10000);

    // Each client keeps as many reports in flight as it opens connections to one host.
    constexpr int Clients = 8;
    constexpr int InFlight = 6;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < Clients; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());

    QSet<QString> acknowledged;
    int sent = 0;
    int unanswered = 0;
    int refused = 0;
    QElapsedTimer clock;
    bool sending = true;
    std::function<void(QNetworkAccessManager*)> send = [&](QNetworkAccessManager* client) {
        if (!sending)
            return;
        const QString id = QString::number(600000000000LL + ++sent);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/errlm.asp?id=%2&lmid=%3&ws=s&f=2")
                           .arg(port)
                           .arg(id)
                           .arg(sent % 9000 + 1000));
        QNetworkReply* reply = client->get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [&, reply, client, id] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError &&
                !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                ++unanswered;
            } else if (QString(QStringDecoder("GBK").decode(reply->readAll()))
                           .contains(QStringLiteral("提交成功"))) {
                acknowledged.insert(id);
            } else {
                ++refused;
            }
            if (clock.elapsed() >= 10000)
                sending = false;
            send(client);
        });
    };
    clock.start();
    for (const auto& client : clients) {
        for (int i = 0; i < InFlight; ++i)
            send(client.get());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!sending && acknowledged.size() + unanswered + refused == sent, 60000);
    server.terminate();
    QVERIFY(server.waitForFinished(10000));

    qInfo("%d reports in %.1f s, %d acknowledged", sent, double(clock.elapsed()) / 1000,
          int(acknowledged.size()));
    QCOMPARE(unanswered, 0);
    QCOMPARE(refused, 0);
    QVERIFY(sent > 100);

    tools::ReportStore store(dbPath);
    QVERIFY2(store.isOpen(), qPrintable(store.error()));
    QSet<QString> stored;
    int rows = 0;
    for (const tools::Report& report : store.all()) {
        stored.insert(report.itemId);
        ++rows;
    }
    QCOMPARE(rows, int(stored.size())); // no report stored twice
    QCOMPARE(stored, acknowledged);
}

QTEST_GUILESS_MAIN(TestHostileReportLoad)
#include "test_hostile_report_load.moc"
