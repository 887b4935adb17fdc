#include "query/server_protocol.h"
#include "tests/tools/nginx_server.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"
#include "tests/tools/test_certificates.h"
#include "tools/dataserver/report_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace limu;
using limu::test::Exchange;
using limu::test::FromGbk;
using limu::test::Gunzip;
using limu::test::RawGet;

namespace {

const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);
const QString ShippedConfig = QStringLiteral(LIMU_SOURCE_DIR "/tools/deploy/limu-nginx.conf");

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

} // namespace

// The shipped nginx configuration in front of limu-dataserver, as a maker deploys them: nginx
// serves what `limu-dataserver --export` wrote, over TLS with the maker's certificate, and
// passes reports to limu-dataserver on 127.0.0.1.
class TestNginxFront : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyFileIsTheDataServersBytes_data();
    void everyFileIsTheDataServersBytes();
    void gzipAndValidatorsComeWithTheFiles();
    void reportIsStoredBehindTheFront();
    void theFrontRefusesWhatItShould_data();
    void theFrontRefusesWhatItShould();
    void certificateChecksStayOn();

private:
    Fetched get(const QByteArray& pathAndQuery, const QList<QPair<QByteArray, QByteArray>>& headers,
                bool trustTestAuthority = true);

    QTemporaryDir temp_;
    QString data_;
    QString db_;
    test::ServerProcess dataServer_;
    test::NginxServer nginx_;
    test::TestCertificates certificates_;
    QNetworkAccessManager client_;
};

void TestNginxFront::initTestCase() {
    if (!test::NginxServer::missing().isEmpty())
        QSKIP(qPrintable(test::NginxServer::missing()));
    if (!test::OpensslMissing().isEmpty())
        QSKIP(qPrintable(test::OpensslMissing()));
    QVERIFY(temp_.isValid());
    data_ = temp_.filePath(QStringLiteral("site"));
    db_ = temp_.filePath(QStringLiteral("reports.sqlite"));
    QVERIFY(test::WriteSampleSite(data_));
    // As deploy/README.md runs it: behind nginx, which limits each client address itself.
    QVERIFY(dataServer_.start(ServerTool, {QStringLiteral("--data"), data_, QStringLiteral("--db"),
                                           db_, QStringLiteral("--max-connections-per-address"),
                                           QStringLiteral("0")}));

    const QString exported = temp_.filePath(QStringLiteral("static"));
    QProcess exporter;
    exporter.start(ServerTool,
                   {QStringLiteral("--data"), data_, QStringLiteral("--export"), exported});
    QVERIFY(exporter.waitForFinished(30000));
    QCOMPARE(exporter.exitCode(), 0);
    // What a careless copy might bring along.
    QVERIFY(test::WriteFile(exported + QStringLiteral("/.git/config"), "secret"));
    QVERIFY(test::WriteFile(exported + QStringLiteral("/plsplm/.notes.txt"), "secret"));

    const QString tls = temp_.filePath(QStringLiteral("tls"));
    QVERIFY(QDir().mkpath(tls));
    QVERIFY(test::MakeTestCertificates(tls, &certificates_));
    test::NginxServer::Site site;
    site.staticDir = exported;
    site.certificateDir = tls;
    site.dataServerPort = dataServer_.port();
    QVERIFY(nginx_.start(ShippedConfig, site));
}

Fetched TestNginxFront::get(const QByteArray& pathAndQuery,
                            const QList<QPair<QByteArray, QByteArray>>& headers,
                            bool trustTestAuthority) {
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(nginx_.httpsPort()) +
                                 QString::fromLatin1(pathAndQuery)));
    if (trustTestAuthority) {
        // Trusted by this request alone; every check stays as it is.
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(certificates_.authority);
        request.setSslConfiguration(tls);
    }
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);
    // A client of its own without the authority: a kept connection would skip the handshake.
    QNetworkAccessManager untrustingClient;
    QNetworkReply* reply = (trustTestAuthority ? client_ : untrustingClient).get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Fetched fetched;
    if (!finished.wait(10000))
        return fetched;
    fetched.error = reply->error();
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        fetched.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return fetched;
}

void TestNginxFront::everyFileIsTheDataServersBytes_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("contentType");
    const QByteArray gbk = "text/plain; charset=GBK";
    QTest::newRow("probe") << QByteArray("/plsplm/g_splm20.asp?51234") << gbk;
    QTest::newRow("version") << QByteArray("/plsplm/s_ver.txt?7") << gbk;
    QTest::newRow("rules, single query") << QByteArray("/plsplm/get_lm2.asp?j=ab&t=388931") << gbk;
    QTest::newRow("rules, report") << QByteArray("/plsplm/get_lm2.asp?na=&t=1243221") << gbk;
    QTest::newRow("prefix table") << QByteArray("/plsplm/tblm_f1.txt?t=12413277") << gbk;
    for (int part = 1; part <= 4; ++part) {
        QTest::addRow("leaf part %d", part)
            << "/plsplm/tblm_f2_" + QByteArray::number(part) + "d.txt?t=12413277" << gbk;
    }
    QTest::newRow("download page") << QByteArray("/tblm.asp") << QByteArray("text/html");
    QTest::newRow("companion page") << QByteArray("/derezura.html") << QByteArray("text/html");
}

void TestNginxFront::everyFileIsTheDataServersBytes() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, contentType);
    const Fetched fetched = get(target, {});
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, RawGet(dataServer_.port(), target).body);
    QCOMPARE(fetched.header("Content-Type"), contentType);
    // Plain http too, for builds with http:// server bases.
    QCOMPARE(RawGet(nginx_.httpPort(), target).body, fetched.body);
}

void TestNginxFront::gzipAndValidatorsComeWithTheFiles() {
    const QByteArray target = "/plsplm/tblm_f2_1d.txt?t=12413277";
    const QByteArray plain = RawGet(dataServer_.port(), target).body;
    // Asked for gzip by name, the client hands over the bytes as they came.
    const Fetched gzipped = get(target, {{"Accept-Encoding", "gzip"}});
    QCOMPARE(gzipped.status, 200);
    QCOMPARE(gzipped.header("Content-Encoding"), QByteArray("gzip"));
    QVERIFY(gzipped.body.size() * 3 < plain.size());
    QCOMPARE(Gunzip(gzipped.body), plain);
    QCOMPARE(gzipped.header("Cache-Control"), QByteArray("no-cache"));
    const QByteArray tag = gzipped.header("ETag");
    const QByteArray modified = gzipped.header("Last-Modified");
    QVERIFY(!tag.isEmpty() && modified.endsWith(" GMT"));
    QCOMPARE(get(target, {{"Accept-Encoding", "gzip"}, {"If-None-Match", tag}}).status, 304);
    QCOMPARE(get(target, {{"Accept-Encoding", "gzip"}, {"If-Modified-Since", modified}}).status,
             304);
    QCOMPARE(get(target, {{"Accept-Encoding", "gzip"}, {"If-None-Match", "\"other\""}}).status,
             200);
    const Fetched identity = get(target, {{"Accept-Encoding", "identity"}});
    QVERIFY(identity.header("Content-Encoding").isEmpty());
    QCOMPARE(identity.body, plain);
}

void TestNginxFront::reportIsStoredBehindTheFront() {
    const Fetched taken = get("/errlm.asp?id=600000000101&lmid=9102&ws=s&f=2", {});
    QCOMPARE(taken.status, 200);
    QVERIFY(FromGbk(taken.body).contains(protocol::ReportTakenMarker));
    const Fetched refused = get("/errlm.asp?id=0&lmid=9102&ws=s&f=2", {});
    QCOMPARE(refused.status, 400);
    QVERIFY(!FromGbk(refused.body).contains(protocol::ReportTakenMarker));
    tools::ReportStore store(db_);
    const QList<tools::Report> reports = store.all();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].itemId, QStringLiteral("600000000101"));
    QCOMPARE(reports[0].categoryId, QStringLiteral("9102"));
}

void TestNginxFront::theFrontRefusesWhatItShould_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const auto get = [](const QByteArray& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    };
    QTest::newRow("dot-folder") << get("/.git/config") << 404;
    QTest::newRow("dotfile among the tables") << get("/plsplm/.notes.txt") << 404;
    QTest::newRow("rules source, never exported") << get("/plsplm/rules.conf") << 404;
    QTest::newRow("report store") << get("/reports.sqlite") << 404;
    QTest::newRow("folder") << get("/plsplm/") << 404;
    QTest::newRow("root") << get("/") << 404;
    QTest::newRow("POST") << QByteArray("POST /errlm.asp?id=1&lmid=1&ws=s&f=1 HTTP/1.1\r\n"
                                        "Host: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                          << 403;
    QTest::newRow("header over 8 KB")
        << "GET /plsplm/g_splm20.asp HTTP/1.1\r\nHost: x\r\nX-A: " + QByteArray(9000, 'a') +
               "\r\n\r\n"
        << 400;
    QTest::newRow("two Content-Length")
        << QByteArray("GET /errlm.asp?id=1&lmid=1&ws=s&f=1 HTTP/1.1\r\nHost: x\r\n"
                      "Content-Length: 0\r\nContent-Length: 5\r\n\r\nhello")
        << 400;
}

void TestNginxFront::theFrontRefusesWhatItShould() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    const auto answer = Exchange(nginx_.httpPort(), request);
    QCOMPARE(answer.status(), status);
    QVERIFY(!answer.received.contains("secret"));
}

void TestNginxFront::certificateChecksStayOn() {
    // Without the test's authority the certificate is unknown, and nothing comes through.
    const Fetched untrusted = get("/plsplm/g_splm20.asp?1", {}, false);
    QCOMPARE(untrusted.error, QNetworkReply::SslHandshakeFailedError);
    QVERIFY(untrusted.body.isEmpty());
    QCOMPARE(get("/plsplm/g_splm20.asp?1", {}).status, 200);
}

QTEST_GUILESS_MAIN(TestNginxFront)
#include "test_nginx_front.moc"
