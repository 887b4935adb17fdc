#include "query/server_protocol.h"
#include "tests/tools/postgresql_server.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/report_database.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"
#include "tools/dataserver/report_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace limu;
using limu::test::FromGbk;
using limu::test::RawGet;

namespace {

const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);

bool Taken(const test::RawAnswer& answer) {
    return FromGbk(answer.body).contains(protocol::ReportTakenMarker);
}

} // namespace

// Reports into PostgreSQL, a server the test starts, through limu-dataserver processes as a
// maker runs several of them behind one front end.
class TestPostgresqlReports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportIsStoredInTheSameTable();
    void reportValuesAreStoredAsSent_data();
    void reportValuesAreStoredAsSent();
    void serversSharingTheDatabaseStoreEveryReportOnce();
    void lostDatabaseIsNeverAcknowledgedAndComesBack();
    void lockedTableRefusesReportsInTime();

private:
    std::unique_ptr<test::ServerProcess> startServer();

    test::PostgresqlServer database_;
    QTemporaryDir temp_;
    QString data_;
};

void TestPostgresqlReports::initTestCase() {
    if (!test::PostgresqlServer::missing().isEmpty())
        QSKIP(qPrintable(test::PostgresqlServer::missing()));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver (libqt6sql6-psql) is not installed; scripts/deps.sh "
              "installs it");
    QVERIFY(database_.start());
    data_ = temp_.filePath(QStringLiteral("site"));
    QVERIFY(test::WriteSampleSite(data_));
}

void TestPostgresqlReports::init() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("check"));
    const QUrl url(database_.url());
    db.setHostName(url.host());
    db.setPort(url.port());
    db.setUserName(url.userName());
    db.setDatabaseName(url.path().mid(1));
    db.setConnectOptions(QStringLiteral("options='-c client_min_messages=warning'"));
    QVERIFY2(db.open(), qPrintable(database_.log()));
    QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS reports"));
}

void TestPostgresqlReports::cleanup() {
    QSqlDatabase::database(QStringLiteral("check")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

std::unique_ptr<test::ServerProcess> TestPostgresqlReports::startServer() {
    auto server = std::make_unique<test::ServerProcess>();
    if (!server->start(ServerTool,
                       {QStringLiteral("--data"), data_, QStringLiteral("--db"), database_.url()}))
        return nullptr;
    return server;
}

void TestPostgresqlReports::reportIsStoredInTheSameTable() {
    const auto server = startServer();
    QVERIFY(server);
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=600000000101&lmid=9102&ws=s&f=2")));
    // A value that would end a statement built from text is only data.
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=7&lmid=1%27%29%3BDROP%20TABLE%20"
                                         "reports%3B--&ws=s&f=1")));
    QVERIFY(!Taken(RawGet(server->port(), "/errlm.asp?id=0&lmid=1&ws=s&f=1")));

    tools::ReportStore store(database_.url());
    QVERIFY2(store.isOpen(), qPrintable(store.error()));
    const QList<tools::Report> reports = store.all();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0].itemId, QStringLiteral("600000000101"));
    QCOMPARE(reports[0].categoryId, QStringLiteral("9102"));
    QCOMPARE(reports[0].ws, QStringLiteral("s"));
    QCOMPARE(reports[0].kind, QStringLiteral("2"));
    QVERIFY(qAbs(reports[0].receivedAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(reports[1].categoryId, QStringLiteral("1');DROP TABLE reports;--"));

    QSqlQuery columns(QSqlDatabase::database(QStringLiteral("check")));
    QVERIFY(columns.exec(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                        "WHERE table_name = 'reports' ORDER BY ordinal_position")));
    QStringList names;
    while (columns.next())
        names.append(columns.value(0).toString());
    QCOMPARE(names, QStringList({QStringLiteral("row"), QStringLiteral("item_id"),
                                 QStringLiteral("category_id"), QStringLiteral("ws"),
                                 QStringLiteral("kind"), QStringLiteral("received_at")}));
}

// The same values as into SQLite: both stores keep a value as the program sent it.
void TestPostgresqlReports::reportValuesAreStoredAsSent_data() {
    test::AddValuesStoredAsSentRows();
}

void TestPostgresqlReports::reportValuesAreStoredAsSent() {
    QFETCH(QByteArray, lmid);
    QFETCH(QString, stored);
    const auto server = startServer();
    QVERIFY(server);
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=12&lmid=" + lmid + "&ws=s&f=1")));
    tools::ReportStore store(database_.url());
    const QList<tools::Report> reports = store.all();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].categoryId, stored);
    QSqlQuery bytes(QSqlDatabase::database(QStringLiteral("check")));
    QVERIFY(bytes.exec(
        QStringLiteral("SELECT encode(convert_to(category_id, 'UTF8'), 'hex') FROM reports")));
    QVERIFY(bytes.next());
    QCOMPARE(bytes.value(0).toString().toLatin1(), stored.toUtf8().toHex());
}

void TestPostgresqlReports::serversSharingTheDatabaseStoreEveryReportOnce() {
    const auto first = startServer();
    const auto second = startServer();
    QVERIFY(first && second);
    // Reports in flight on both at once, as a load balancer spreads them.
    QNetworkAccessManager client;
    constexpr int Reports = 120;
    QSet<QString> acknowledged;
    int answered = 0;
    for (int i = 0; i < Reports; ++i) {
        const QString id = QString::number(700000000000LL + i);
        const quint16 port = i % 2 ? first->port() : second->port();
        QNetworkReply* reply = client.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/errlm.asp?id=%2&lmid=50010850&ws=s&f=2")
                     .arg(port)
                     .arg(id))));
        connect(reply, &QNetworkReply::finished, this, [&, reply, id] {
            reply->deleteLater();
            ++answered;
            if (FromGbk(reply->readAll()).contains(protocol::ReportTakenMarker))
                acknowledged.insert(id);
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered, Reports, 30000);
    QCOMPARE(acknowledged.size(), Reports);
    tools::ReportStore store(database_.url());
    QStringList stored;
    for (const tools::Report& report : store.all())
        stored.append(report.itemId);
    QCOMPARE(stored.size(), Reports);
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()), acknowledged);
}

void TestPostgresqlReports::lostDatabaseIsNeverAcknowledgedAndComesBack() {
    const auto server = startServer();
    QVERIFY(server);
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=1&lmid=1&ws=s&f=1")));
    cleanup();
    QVERIFY(database_.stop());
    const auto lost = RawGet(server->port(), "/errlm.asp?id=2&lmid=1&ws=s&f=1");
    QCOMPARE(lost.status, 503);
    QVERIFY(!Taken(lost));
    // Everything else is still served while the store is away.
    QCOMPARE(RawGet(server->port(), "/plsplm/get_lm2.asp?t=1243221").body,
             test::SampleRuleResponse());
    QVERIFY2(database_.startAgain(), qPrintable(database_.log()));
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=3&lmid=1&ws=s&f=1")));
    tools::ReportStore store(database_.url());
    QStringList stored;
    for (const tools::Report& report : store.all())
        stored.append(report.itemId);
    QCOMPARE(stored, QStringList({QStringLiteral("1"), QStringLiteral("3")}));
    init();
}

void TestPostgresqlReports::lockedTableRefusesReportsInTime() {
    const auto server = startServer();
    QVERIFY(server);
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=1&lmid=1&ws=s&f=1")));
    // A maker's session locks the table against writers (readers still read) and keeps it.
    QSqlQuery lock(QSqlDatabase::database(QStringLiteral("check")));
    QVERIFY(lock.exec(QStringLiteral("BEGIN")));
    QVERIFY(lock.exec(QStringLiteral("LOCK TABLE reports IN EXCLUSIVE MODE")));
    QNetworkAccessManager client;
    constexpr int Reports = 6; // the connections the client opens to one server at once
    int answered = 0;
    int refused = 0;
    for (int i = 0; i < Reports; ++i) {
        QNetworkReply* reply = client.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/errlm.asp?id=%2&lmid=9&ws=s&f=2")
                     .arg(server->port())
                     .arg(100 + i))));
        connect(reply, &QNetworkReply::finished, this, [&, reply] {
            reply->deleteLater();
            ++answered;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 503 && !FromGbk(reply->readAll()).contains(protocol::ReportTakenMarker))
                ++refused;
        });
    }
    // Each is refused once its wait is over, with the lock still held.
    QTRY_COMPARE_WITH_TIMEOUT(answered, Reports, 20000);
    QCOMPARE(refused, Reports);
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    QVERIFY(Taken(RawGet(server->port(), "/errlm.asp?id=2&lmid=1&ws=s&f=1")));
    tools::ReportStore store(database_.url());
    QStringList stored;
    for (const tools::Report& report : store.all())
        stored.append(report.itemId);
    QCOMPARE(stored, QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

QTEST_GUILESS_MAIN(TestPostgresqlReports)
#include "test_postgresql_reports.moc"
