// https on the tool's own side: every fetcher refuses a certificate that is expired, for another
// name or from an authority nobody trusts, and treats it as no answer; a certificate from the
// test's own authority, trusted for this test only, works end to end; a redirect from https
// down to http is never followed with the marketplace's cookies.
#include "base/session.h"
#include "limu/config.h"
#include "net/fetch_page.h"
#include "net/fetch_page_utf8.h"
#include "net/fetch_page_with_cookie.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_http_server.h"

#include <QNetworkCookie>
#include <QTest>
#include <functional>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

enum class Fetcher { Page, Utf8, WithCookie };

FetchedPage Fetch(Fetcher fetcher, Session& session, const QString& address) {
    switch (fetcher) {
    case Fetcher::Page:
        return FetchPage(session, address, WaitMode::OneMinute);
    case Fetcher::Utf8:
        return FetchPageUtf8(session, address, WaitMode::OneMinute);
    case Fetcher::WithCookie:
        break;
    }
    return FetchPageWithCookie(session, ParseWebAddress(address), QString());
}

} // namespace

Q_DECLARE_METATYPE(Fetcher)

class TestTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void badCertificateIsNoAnswer_data();
    void badCertificateIsNoAnswer();
    void certificateOfTheTrustedAuthorityWorks_data();
    void certificateOfTheTrustedAuthorityWorks();
    void redirectDownToHttpIsNotFollowed_data();
    void redirectDownToHttpIsNotFollowed();

private:
    // A session of its own made after the trust is settled: the network access keeps the
    // connections it made, with the trust they were made under.
    std::unique_ptr<Session> freshSession();

    TestCertificates certificates_;
    ScopedConfig config_;
};

void TestTls::initTestCase() {
    if (!certificates_.make())
        QSKIP(qPrintable(certificates_.error()));
}

void TestTls::init() {
    // The marketplace is on this machine: the captured cookies may go to it.
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
}

void TestTls::cleanup() {
    config_.restore();
}

std::unique_ptr<Session> TestTls::freshSession() {
    auto session = std::make_unique<Session>();
    QNetworkCookie login("cookie2", "login");
    login.setDomain(QStringLiteral("127.0.0.1"));
    login.setPath(QStringLiteral("/"));
    login.setSecure(true); // captured on an https page
    session->state.CapturedCookies = {login};
    return session;
}

void TestTls::badCertificateIsNoAnswer_data() {
    QTest::addColumn<Fetcher>("fetcher");
    QTest::addColumn<QString>("certificate");
    for (const auto& [name, fetcher] :
         {std::pair{"FetchPage", Fetcher::Page}, std::pair{"FetchPageUtf8", Fetcher::Utf8},
          std::pair{"FetchPageWithCookie", Fetcher::WithCookie}}) {
        for (const char* certificate : {"expired", "other name", "unknown authority"})
            QTest::addRow("%s, %s", name, certificate)
                << fetcher << QString::fromLatin1(certificate);
    }
}

void TestTls::badCertificateIsNoAnswer() {
    QFETCH(Fetcher, fetcher);
    QFETCH(QString, certificate);
    const QSslConfiguration tls = certificate == QLatin1String("expired") ? certificates_.expired()
                                  : certificate == QLatin1String("other name")
                                      ? certificates_.otherName()
                                      : certificates_.unknownAuthority();
    // The test's authority is trusted, so only what is wrong with each certificate counts.
    const TrustedAuthority trusted(certificates_.authority());
    TestHttpServer server;
    QVERIFY(server.listenTls(tls));
    server.route("/page", HttpResponse::utf8(QStringLiteral("secret page")));
    TestHttpServer trustworthy;
    QVERIFY(trustworthy.listenTls(certificates_.good()));
    trustworthy.route("/page", HttpResponse::utf8(QStringLiteral("page")));
    const std::unique_ptr<Session> session = freshSession();

    const FetchedPage got = Fetch(fetcher, *session, server.url(QStringLiteral("/page")));
    QCOMPARE(got.text, QString());
    QCOMPARE(got.outcome, FetchOutcome::Refused);
    QVERIFY(server.connections() > 0); // it was asked, and the handshake ended there
    QCOMPARE(server.total(), 0);
    // The same session takes a good certificate of the same authority.
    QVERIFY(!Fetch(fetcher, *session, trustworthy.url(QStringLiteral("/page"))).text.isEmpty());
}

void TestTls::certificateOfTheTrustedAuthorityWorks_data() {
    QTest::addColumn<Fetcher>("fetcher");
    QTest::newRow("FetchPage") << Fetcher::Page;
    QTest::newRow("FetchPageUtf8") << Fetcher::Utf8;
    QTest::newRow("FetchPageWithCookie") << Fetcher::WithCookie;
}

void TestTls::certificateOfTheTrustedAuthorityWorks() {
    QFETCH(Fetcher, fetcher);
    TestHttpServer server;
    QVERIFY(server.listenTls(certificates_.good()));
    server.route("/page", HttpResponse::utf8(QStringLiteral("page")));
    const QString address = server.url(QStringLiteral("/page"));

    // Not trusted: refused like any other unknown authority.
    QCOMPARE(Fetch(fetcher, *freshSession(), address).text, QString());
    QCOMPARE(server.total(), 0);

    const TrustedAuthority trusted(certificates_.authority());
    const FetchedPage got = Fetch(fetcher, *freshSession(), address);
    const QString& text = got.text;
    QCOMPARE(got.outcome, FetchOutcome::Answered);
    QVERIFY2(text.contains(QLatin1String("page")), qPrintable(text));
    QCOMPARE(server.total(), 1);
    if (fetcher == Fetcher::WithCookie)
        QCOMPARE(server.requests().value(0).header("Cookie"), QByteArray("cookie2=login"));
}

void TestTls::redirectDownToHttpIsNotFollowed_data() {
    certificateOfTheTrustedAuthorityWorks_data();
}

void TestTls::redirectDownToHttpIsNotFollowed() {
    QFETCH(Fetcher, fetcher);
    const TrustedAuthority trusted(certificates_.authority());
    TestHttpServer plain;
    QVERIFY(plain.listen());
    plain.route("/landed", HttpResponse::utf8(QStringLiteral("landed")));
    TestHttpServer secure;
    QVERIFY(secure.listenTls(certificates_.good()));
    secure.route("/item.htm",
                 HttpResponse::redirect(plain.url(QStringLiteral("/landed")).toUtf8()));

    QCOMPARE(Fetch(fetcher, *freshSession(), secure.url(QStringLiteral("/item.htm"))).text,
             QString());
    QCOMPARE(secure.total(), 1);
    QCOMPARE(plain.total(), 0);
}

QTEST_GUILESS_MAIN(TestTls)
#include "test_tls.moc"
