// The shared GET of FetchPage and FetchPageUtf8: waits, the single resend, redirects, size cap.
#include "base/session.h"
#include "limu/config.h"
#include "net/fetch_page.h"
#include "net/fetch_page_utf8.h"
#include "net/http_get.h"
#include "net/reply_support.h"
#include "tests/support/clock_reading.h"
#include "tests/support/closed_port.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/scoped_config.h"
#include "tests/support/shorten_waits.h"
#include "tests/support/test_http_server.h"
#include "tools/common/gzip.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

using namespace limu;
using namespace limu::test;
using limu::tools::Gzip;

Q_DECLARE_METATYPE(limu::WaitMode)

class TestHttpGet : public QObject {
    Q_OBJECT
private slots:
    void init();

    void answerAtOnceIsReadOnce();
    void errorStatusPageIsReturned_data();
    void errorStatusPageIsReturned();
    void refusedConnectionIsEmptyWithoutWaiting();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void sendsNoHeadersOfItsOwnButTheSharedCookies();
    void onlyCookiesTheJarKeepsReachTheBrowser();

    void silentServerGetsOneResendAndNoThirdTry();
    void timeOutSendsOnceMoreAfterTheWholeLimit_data();
    void timeOutSendsOnceMoreAfterTheWholeLimit();
    void replyFinishingAsTheLimitPassesIsNotResent();
    void twoTimeOutsNeverHandOver();

    void redirectIsFollowed();
    void redirectLoopEndsEmptyWithoutResend();

    void oversizedBodyFails_data();
    void oversizedBodyFails();
    void gzipAnswerIsReadDecompressed();
    void gzipBodyCountsTowardTheCapDecompressed();
    void compressedAnswerThatFailsToDecompressIsNoAnswer();

private:
    std::unique_ptr<Session> session_;
    std::unique_ptr<TestHttpServer> server_;
    int sent_ = 0; // requests the program sent, counted by its replies
};

void TestHttpGet::init() {
    session_ = std::make_unique<Session>();
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->listen());
    // Each reply finishes once, aborted or not, its redirects followed within it.
    sent_ = 0;
    connect(&session_->network, &QNetworkAccessManager::finished, this, [this] { ++sent_; });
}

void TestHttpGet::answerAtOnceIsReadOnce() {
    server_->route("/page", HttpResponse::utf8(QStringLiteral("你好")));
    QCOMPARE(
        FetchPageUtf8(*session_, server_->url(QStringLiteral("/page")), WaitMode::OneMinute).text,
        QStringLiteral("你好"));
    QCOMPARE(server_->count("/page"), 1);
}

void TestHttpGet::errorStatusPageIsReturned_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
    QTest::newRow("403") << 403;
}

void TestHttpGet::errorStatusPageIsReturned() {
    QFETCH(int, status);
    HttpResponse response = HttpResponse::utf8(QStringLiteral("error page"));
    response.status = status;
    server_->route("/err", response);
    QCOMPARE(
        FetchPageUtf8(*session_, server_->url(QStringLiteral("/err")), WaitMode::OneMinute).text,
        QStringLiteral("error page"));
    QCOMPARE(server_->count("/err"), 1);
}

void TestHttpGet::refusedConnectionIsEmptyWithoutWaiting() {
    QElapsedTimer elapsed;
    elapsed.start();
    const QString address = QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort());
    const HttpGetResult got = HttpGet(*session_, ParseWebAddress(address), WaitMode::OneMinute);
    QCOMPARE(got.body, QByteArray());
    QCOMPARE(got.outcome, FetchOutcome::Refused);
    QVERIFY2(elapsed.elapsed() < 5000, "a refused connection is a finished request, not a wait");
}

void TestHttpGet::onlyWebAddressesAreFetched_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("local file") << QStringLiteral("file:///etc/hostname?http");
    QTest::newRow("data url") << QStringLiteral("data:text/plain,http");
    QTest::newRow("resource") << QStringLiteral("qrc:/http");
    QTest::newRow("no host") << QStringLiteral("http:///x");
}

void TestHttpGet::onlyWebAddressesAreFetched() {
    QFETCH(QString, address);
    const HttpGetResult got = HttpGet(*session_, ParseWebAddress(address), WaitMode::OneMinute);
    QCOMPARE(got.body, QByteArray());
    QCOMPARE(got.outcome, FetchOutcome::NotWebAddress);
}

void TestHttpGet::sendsNoHeadersOfItsOwnButTheSharedCookies() {
    // The embedded browser feeds this jar; its cookies must ride on the fetch.
    QNetworkCookie cookie("session", "abc");
    cookie.setDomain(QStringLiteral("127.0.0.1"));
    cookie.setPath(QStringLiteral("/"));
    session_->cookieJar->insertCookie(cookie);
    server_->route("/page", HttpResponse::utf8(QStringLiteral("ok")));
    QCOMPARE(
        FetchPageUtf8(*session_, server_->url(QStringLiteral("/page")), WaitMode::OneMinute).text,
        QStringLiteral("ok"));

    const HttpRequest request = server_->requests("/page").value(0);
    QCOMPARE(request.header("Cookie"), QByteArray("session=abc"));
    const QList<QByteArray> clientDefaults = {
        "host", "connection", "accept-encoding", "accept-language", "user-agent", "cookie"};
    for (const auto& [name, value] : request.headers)
        QVERIFY2(clientDefaults.contains(name.toLower()), name.constData());
}

void TestHttpGet::onlyCookiesTheJarKeepsReachTheBrowser() {
    // A page of one site must not plant cookies of another (the marketplace's, say) in the
    // browser: those would ride on the user's marketplace pages and requests from then on.
    QStringList forwarded;
    session_->cookieJar->forwardToBrowser = [&forwarded](const QNetworkCookie& cookie) {
        forwarded << QString::fromLatin1(cookie.name());
    };
    HttpResponse response = HttpResponse::utf8(QStringLiteral("ok"));
    response.headers.append({QByteArray("Set-Cookie"), QByteArray("own=1; path=/")});
    response.headers.append(
        {QByteArray("Set-Cookie"), QByteArray("foreign=2; Domain=taobao.com; path=/")});
    server_->route("/sets", response);
    QCOMPARE(
        FetchPageUtf8(*session_, server_->url(QStringLiteral("/sets")), WaitMode::OneMinute).text,
        QStringLiteral("ok"));
    QCOMPARE(forwarded, QStringList{QStringLiteral("own")});
}

void TestHttpGet::silentServerGetsOneResendAndNoThirdTry() {
    server_->route("/slow", HttpResponse::never());
    // Reach each limit at once: the clock is moved a minute on as each request arrives.
    ShortenWaits(*session_, *server_, "/slow");
    const HttpGetResult got = HttpGet(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/slow"))), WaitMode::OneMinute);
    QCOMPARE(got.body, QByteArray());
    QCOMPARE(got.outcome, FetchOutcome::TimedOut);
    QCOMPARE(server_->count("/slow"), 2);
    // Nothing of the fetch is left running to try a third time.
    QTest::qWait(100);
    QCOMPARE(server_->count("/slow"), 2);
}

void TestHttpGet::timeOutSendsOnceMoreAfterTheWholeLimit_data() {
    QTest::addColumn<WaitMode>("mode");
    QTest::addColumn<QDateTime>("sentAt");
    QTest::addColumn<qint64>("limitMs");
    // Sent at 12:00:59, the request waits through the next minute: a whole minute.
    QTest::newRow("one-minute mode, sent in a minute's last second")
        << WaitMode::OneMinute << At(12, 0, 59) << qint64(60000);
    QTest::newRow("five-second mode, sent late in a second")
        << WaitMode::FiveSeconds << At(12, 0, 0, 900) << qint64(5000);
}

void TestHttpGet::timeOutSendsOnceMoreAfterTheWholeLimit() {
    QFETCH(WaitMode, mode);
    QFETCH(QDateTime, sentAt);
    QFETCH(qint64, limitMs);
    QDateTime resentAt;
    server_->route("/x", [&](const HttpRequest&) {
        if (server_->count("/x") == 2)
            resentAt = session_->clock.now();
        return server_->count("/x") == 1 ? HttpResponse::never()
                                         : HttpResponse::utf8(QStringLiteral("second answer"));
    });
    // As the request arrives the clock is moved to 300 ms before the limit ends, past every
    // boundary of its unit that the limit holds.
    connect(server_.get(), &TestHttpServer::requestReceived, this, [&] {
        if (server_->count("/x") == 1)
            session_->clock.setNow(sentAt.addMSecs(limitMs - 300));
    });
    session_->clock.setNow(sentAt);
    QCOMPARE(FetchPageUtf8(*session_, server_->url(QStringLiteral("/x")), mode).text,
             QStringLiteral("second answer"));
    QCOMPARE(server_->count("/x"), 2);
    const qint64 resendAfterMs = sentAt.msecsTo(resentAt);
    QVERIFY2(resendAfterMs >= limitMs && resendAfterMs <= limitMs + 1500,
             qPrintable(QString::number(resendAfterMs)));
}

void TestHttpGet::replyFinishingAsTheLimitPassesIsNotResent() {
    // The clock passes the limit at the very moment the answer completes: the finished reply
    // counts, it is not thrown away and asked for again.
    server_->route("/edge", HttpResponse::utf8(QStringLiteral("just in time")));
    session_->clock.setNow(At(12, 0, 30));
    connect(&session_->network, &QNetworkAccessManager::finished, this,
            [this] { session_->clock.setNow(At(12, 1, 30, 500)); });
    QCOMPARE(
        FetchPageUtf8(*session_, server_->url(QStringLiteral("/edge")), WaitMode::OneMinute).text,
        QStringLiteral("just in time"));
    QCOMPARE(server_->count("/edge"), 1);
}

void TestHttpGet::twoTimeOutsNeverHandOver() {
    // On a host of the marketplace, where a blocked page would be handed over.
    const ScopedConfig builtIn;
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    FakeLoginWindow window(*session_);
    server_->setFallback([](const HttpRequest&) { return HttpResponse::never(); });
    connect(server_.get(), &TestHttpServer::requestReceived, this,
            [this] { session_->clock.setNow(session_->clock.now().addSecs(60)); });
    QString address = server_->url(QStringLiteral("/item.htm?id=1"));
    const QString page = FetchPage(*session_, address, WaitMode::OneMinute).text;
    QCOMPARE(page, QString());
    QCOMPARE(server_->total(), 2);
    QCOMPARE(window.shows, 0);
}

// On a redirect the server's count can be higher than what the program sent: Qt's network
// stack on Windows (under Wine at least) now and then sends a request of the chain once more by
// itself, on a connection the server has left open. The program's requests are counted by its
// replies.
void TestHttpGet::redirectIsFollowed() {
    server_->route("/old", HttpResponse::redirect("/new"));
    server_->route("/new", HttpResponse::utf8(QStringLiteral("moved here")));
    QCOMPARE(
        FetchPageUtf8(*session_, server_->url(QStringLiteral("/old")), WaitMode::OneMinute).text,
        QStringLiteral("moved here"));
    QCOMPARE(sent_, 1);
    QVERIFY(server_->count("/old") >= 1);
}

void TestHttpGet::redirectLoopEndsEmptyWithoutResend() {
    server_->route("/a", HttpResponse::redirect("/b"));
    server_->route("/b", HttpResponse::redirect("/a"));
    QCOMPARE(FetchPageUtf8(*session_, server_->url(QStringLiteral("/a")), WaitMode::OneMinute).text,
             QString());
    QCOMPARE(sent_, 1);
    // The client followed the loop to its limit: the first request and each redirect it takes.
    const int hops = server_->count("/a") + server_->count("/b");
    QVERIFY2(hops >= 1 + QNetworkRequest().maximumRedirectsAllowed(),
             qPrintable(QString::number(hops)));
}

void TestHttpGet::oversizedBodyFails_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("declared length over the cap") << MaxBodyBytes + 1 << true << false;
    QTest::newRow("undeclared length over the cap") << MaxBodyBytes + 1 << false << false;
    QTest::newRow("undeclared length at the cap") << MaxBodyBytes << false << true;
}

void TestHttpGet::oversizedBodyFails() {
    QFETCH(qint64, size);
    QFETCH(bool, declared);
    QFETCH(bool, accepted);
    HttpResponse response = HttpResponse::bytes(QByteArray(size, 'x'), "text/plain");
    response.closeDelimited = !declared;
    server_->route("/big", response);
    const HttpGetResult got = HttpGet(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/big"))), WaitMode::OneMinute);
    QCOMPARE(got.body.size(), accepted ? size : 0);
    QCOMPARE(got.outcome, accepted ? FetchOutcome::Answered : FetchOutcome::TooLarge);
    QCOMPARE(server_->count("/big"), 1);
}

void TestHttpGet::gzipAnswerIsReadDecompressed() {
    const QString table = QStringLiteral("splm2篼50010850*i1d连衣裙篼").repeated(200);
    HttpResponse response = HttpResponse::bytes(Gzip(ToGbk(table)), "text/plain");
    response.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    server_->route("/table", response);
    QString address = server_->url(QStringLiteral("/table"));
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, table);
    QVERIFY(server_->requests("/table").value(0).header("Accept-Encoding").contains("gzip"));
    QVERIFY(server_->bodyBytesSent() < ToGbk(table).size() / 10);
}

void TestHttpGet::gzipBodyCountsTowardTheCapDecompressed() {
    // Sixteen blocks in a random order: about 20 to 1, a small file that grows past the cap
    // as it is read (and below the ratio at which the network client itself gives up).
    QByteArray blocks[16];
    for (int b = 0; b < 16; ++b) {
        for (int i = 0; i < 32; ++i)
            blocks[b] += char('a' + (b * 7 + i * i + b * i) % 26);
    }
    QByteArray body;
    body.reserve(MaxBodyBytes + 64);
    quint32 state = 1;
    while (body.size() <= MaxBodyBytes) {
        state = state * 1103515245u + 12345u;
        body += blocks[(state >> 16) % 16];
    }
    HttpResponse response = HttpResponse::bytes(Gzip(body, 1), "text/plain");
    response.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    QVERIFY(response.body.size() < MaxBodyBytes / 10);
    server_->route("/bomb", response);
    const HttpGetResult got = HttpGet(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/bomb"))), WaitMode::OneMinute);
    QCOMPARE(got.body, QByteArray());
    QCOMPARE(got.outcome, FetchOutcome::TooLarge);
}

void TestHttpGet::compressedAnswerThatFailsToDecompressIsNoAnswer() {
    // Neither the bytes read before the stream broke nor the compressed ones are the page.
    QByteArray broken = Gzip(ToGbk(QStringLiteral("splm2篼50010850*i1d连衣裙篼").repeated(2000)));
    for (qsizetype at = 20; at < broken.size() - 8; at += 7)
        broken[at] = char(~broken[at]);
    HttpResponse response = HttpResponse::bytes(broken, "text/plain");
    response.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    server_->route("/broken", response);
    const HttpGetResult got = HttpGet(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/broken"))), WaitMode::OneMinute);
    QCOMPARE(got.body, QByteArray());
    QCOMPARE(got.outcome, FetchOutcome::Refused);
    QCOMPARE(server_->count("/broken"), 1);
}

QTEST_GUILESS_MAIN(TestHttpGet)
#include "test_http_get.moc"
