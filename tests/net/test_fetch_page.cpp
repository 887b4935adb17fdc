// FetchPage and FetchPageUtf8: address rules, decoding and the security-check detection.
#include "base/session.h"
#include "limu/config.h"
#include "net/fetch_page.h"
#include "net/fetch_page_utf8.h"
#include "tests/support/closed_port.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_http_server.h"
#include "text/text_rules.h"

#include <QNetworkProxy>
#include <QTest>

using namespace limu;
using namespace limu::test;

namespace {

// Item addresses on the marketplace's hosts, on the host that is never checked, and elsewhere.
struct CheckAddresses {
    // The hosts are built from the active configuration at construction, so the rows follow the
    // configured domains instead of repeating them.
    QString market = QStringLiteral("http://item.") + config::MarketDomain() + QStringLiteral("/x");
    QString mall = QStringLiteral("http://detail.") + config::MallDomain() + QStringLiteral("/x");
    QString skip = QStringLiteral("http://") + config::DetailSkipHost() + QStringLiteral("/x");
    QString outside = QStringLiteral("http://shop.example.com/x");
};

} // namespace

class TestFetchPage : public QObject {
    Q_OBJECT
private slots:
    void init();

    void gbkBodyIsDecoded();
    void utf8BodyIsDecodedOnlyByTheUtf8Fetch();
    void decodeWithUnknownCharsetIsEmpty();

    void doubleSlashAddressIsFetchedInItsHttpsForm();
    void doubleSlashAddressFailsTheUtf8Fetch();
    void addressesFailingThePreconditionSendNothing_data();
    void addressesFailingThePreconditionSendNothing();
    void httpInsideTheAddressPassesUnchanged();

    void securityCheckDetection_data();
    void securityCheckDetection();
    void furtherMarkersBlockAsTheCheckDoes_data();
    void furtherMarkersBlockAsTheCheckDoes();
    void utf8FetchNeverHandsOver();

private:
    // Fetches the row's body from the row's path with moreMarkers and checks the outcome.
    void checkDetection(const QStringList& moreMarkers);

    std::unique_ptr<Session> session_;
    std::unique_ptr<TestHttpServer> server_;
    ScopedConfig builtIn_;
};

void TestFetchPage::init() {
    builtIn_.restore();
    session_ = std::make_unique<Session>();
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->listen());
}

void TestFetchPage::gbkBodyIsDecoded() {
    // 0x80 is the euro sign in the marketplace's code page.
    server_->route("/gbk", HttpResponse::bytes(ToGbk(QStringLiteral("淘宝网")) + "\x80", ""));
    QString address = server_->url(QStringLiteral("/gbk"));
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, QStringLiteral("淘宝网€"));
}

void TestFetchPage::utf8BodyIsDecodedOnlyByTheUtf8Fetch() {
    const QString text = QStringLiteral("女装/女士精品");
    server_->route("/utf8", HttpResponse::utf8(text));
    QString address = server_->url(QStringLiteral("/utf8"));
    QCOMPARE(FetchPageUtf8(*session_, address, WaitMode::OneMinute).text, text);
    const QString asGbk = FetchPage(*session_, address, WaitMode::OneMinute).text;
    QVERIFY(!asGbk.isEmpty());
    QVERIFY(asGbk != text);
}

// An unknown charset name gives an empty string, not a guess. The GBK call is the counterpart,
// showing that the function does decode when it knows the name.
void TestFetchPage::decodeWithUnknownCharsetIsEmpty() {
    QCOMPARE(DecodeWithCharset("abc", QStringLiteral("no-such-charset")), QString());
    QCOMPARE(DecodeWithCharset(ToGbk(QStringLiteral("类目")), QStringLiteral("GBK")),
             QStringLiteral("类目"));
}

void TestFetchPage::doubleSlashAddressIsFetchedInItsHttpsForm() {
    const QString address = QStringLiteral("//127.0.0.1:%1/item.htm").arg(ClosedPort());
    QCOMPARE(SchemeRelativeToHttps(address), QLatin1String("https:") + address);
    // The address itself holds no "http": only its https form can have been sent.
    const FetchedPage got = FetchPage(*session_, address, WaitMode::OneMinute);
    QCOMPARE(got.text, QString());
    QCOMPARE(got.outcome, FetchOutcome::Refused);
}

void TestFetchPage::doubleSlashAddressFailsTheUtf8Fetch() {
    const QString address = QStringLiteral("//127.0.0.1:%1/item.htm").arg(server_->port());
    QCOMPARE(FetchPageUtf8(*session_, address, WaitMode::OneMinute).text, QString());
    QCOMPARE(server_->total(), 0);
}

void TestFetchPage::addressesFailingThePreconditionSendNothing_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ");
    // The port stays a placeholder here, because init() starts a new server for every row and its
    // port is not known yet.
    QTest::newRow("scheme not in lower case") << QStringLiteral("Http://127.0.0.1:%1/x");
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://127.0.0.1:%1/x");
}

void TestFetchPage::addressesFailingThePreconditionSendNothing() {
    QFETCH(QString, address);
    if (address.contains(QLatin1String("%1")))
        address = address.arg(server_->port());
    QString forFetchPage = address;
    QCOMPARE(FetchPage(*session_, forFetchPage, WaitMode::OneMinute).text, QString());
    QCOMPARE(FetchPageUtf8(*session_, address, WaitMode::OneMinute).text, QString());
    QCOMPARE(server_->total(), 0);
}

void TestFetchPage::httpInsideTheAddressPassesUnchanged() {
    server_->route("/x", HttpResponse::utf8(QStringLiteral("ok")));
    QString address = QStringLiteral("HTTP://127.0.0.1:%1/x?next=http").arg(server_->port());
    const QString before = address;
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, QStringLiteral("ok"));
    QCOMPARE(address, before);
    QCOMPARE(server_->requests("/x").value(0).query, QByteArray("next=http"));
}

void TestFetchPage::securityCheckDetection_data() {
    // Requests to any host go to the test server (its proxy), which sees the whole address.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("openCount");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QString>("expected"); // "=body": the page itself; else the exact result
    const CheckAddresses addresses;
    const QString& market = addresses.market;
    const QString& mall = addresses.mall;
    const QString& skip = addresses.skip;
    const QString& outside = addresses.outside;
    // The marketplace's domain appears only in the query and the host is a foreign one, so a
    // search through the whole address would wrongly match.
    const QString lookAlike = QStringLiteral("http://shop.example.com/item.htm?from=") +
                              config::MarketDomain() + QStringLiteral("&id=1");
    const QString checkLink = QStringLiteral("<a href=\"https://") + config::SecurityCheckHost() +
                              QStringLiteral("/query\">");
    const QString restricted = QStringLiteral("<p>访问受限了</p>");
    const QString captcha = QStringLiteral("<p>请提交验证码后继续</p>");
    const QString captured = QStringLiteral("captured");
    QTest::newRow("check host in body, market address")
        << market << checkLink << 1 << true << captured;
    QTest::newRow("restricted text, market address")
        << market << restricted << 1 << true << captured;
    QTest::newRow("captcha text, mall address") << mall << captcha << 1 << true << captured;
    // Same body as the mall row above; only the host differs, and the page must come back as it
    // is.
    QTest::newRow("captcha text, skip host")
        << skip << captcha << 1 << false << QStringLiteral("=body");
    QTest::newRow("restricted text, outside both domains")
        << outside << restricted << 1 << false << QStringLiteral("=body");
    QTest::newRow("restricted text, foreign host with the domain in its address")
        << lookAlike << restricted << 1 << false << QStringLiteral("=body");
    QTest::newRow("ordinary page, market address")
        << market << QStringLiteral("<title>宝贝</title>") << 1 << false << QStringLiteral("=body");
    // These two rows fix the limit on both sides: a count of 98 still opens the window, 99 no
    // longer does.
    QTest::newRow("blocked, counter at 98 still hands over")
        << market << captcha << 98 << true << captured;
    // The null result has a second use: together with a body that is not empty, it tells
    // checkDetection() to expect a blocked page.
    QTest::newRow("blocked, counter reached 99") << market << captcha << 99 << false << QString();
    // Also a null result, but with an empty body, so the outcome expected is an ordinary answer.
    QTest::newRow("empty body, market address") << market << QString() << 1 << false << QString();
}

void TestFetchPage::securityCheckDetection() {
    checkDetection({});
}

void TestFetchPage::furtherMarkersBlockAsTheCheckDoes_data() {
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("openCount");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QString>("expected"); // as in securityCheckDetection
    const CheckAddresses addresses;
    const QString& market = addresses.market;
    const QString& mall = addresses.mall;
    const QString& skip = addresses.skip;
    const QString& outside = addresses.outside;
    const QString wall = QStringLiteral("<script>var login_jump = '/member/login.jhtml';</script>");
    const QString slider = QStringLiteral("<!--rgv587_flag:sm--><p>亲，请拖动下方滑块完成验证</p>");
    const QStringList markers = {QStringLiteral("login_jump"), QStringLiteral("rgv587_flag")};
    const QString captured = QStringLiteral("captured");
    const QString asIs = QStringLiteral("=body");
    QTest::newRow("first marker, market address")
        << markers << market << wall << 1 << true << captured;
    QTest::newRow("second marker, mall address")
        << markers << mall << slider << 1 << true << captured;
    QTest::newRow("marker, skip host") << markers << skip << wall << 1 << false << asIs;
    QTest::newRow("marker, outside both domains")
        << markers << outside << slider << 1 << false << asIs;
    QTest::newRow("marker, counter reached 99")
        << markers << market << wall << 99 << false << QString();
    // The page holds the same word in lower case, so a comparison that ignored case would block
    // it.
    QTest::newRow("markers are case-sensitive")
        << QStringList{QStringLiteral("LOGIN_JUMP")} << market << wall << 1 << false << asIs;
    // Every text contains the empty string, so an empty marker has to be skipped or each
    // marketplace page would count as blocked.
    QTest::newRow("an empty marker marks nothing")
        << QStringList{QString()} << market << wall << 1 << false << asIs;
    // The counterpart to the first row: without markers the same page at the same address passes,
    // so there it is the marker that blocks.
    QTest::newRow("no markers: today's page")
        << QStringList() << market << wall << 1 << false << asIs;
}

void TestFetchPage::furtherMarkersBlockAsTheCheckDoes() {
    QFETCH(QStringList, markers);
    checkDetection(markers);
}

void TestFetchPage::checkDetection(const QStringList& moreMarkers) {
    QFETCH(QString, address);
    QFETCH(QString, body);
    QFETCH(int, openCount);
    QFETCH(bool, handedOver);
    QFETCH(QString, expected);
    FakeLoginWindow window(*session_);
    session_->state.LoginWindowOpenCount = openCount;
    session_->network.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server_->port()));
    server_->route(QUrl(address).toString(QUrl::RemoveQuery).toUtf8(), HttpResponse::gbk(body));

    const FetchedPage got = FetchPage(*session_, address, WaitMode::OneMinute, moreMarkers);
    const QString& result = got.text;

    QCOMPARE(window.shows, handedOver ? 1 : 0);
    // A blocked page on a marketplace address counts as blocked, handed over or refused.
    const bool blocked = handedOver || (expected.isNull() && !body.isEmpty());
    QCOMPARE(got.outcome, blocked ? FetchOutcome::Blocked : FetchOutcome::Answered);
    QCOMPARE(server_->total(), 1);
    if (handedOver) {
        QCOMPARE(window.shownAddress, address);
        QCOMPARE(result, window.pageFor(address));
    } else {
        QCOMPARE(result, expected == QLatin1String("=body") ? body : expected);
    }
}

void TestFetchPage::utf8FetchNeverHandsOver() {
    FakeLoginWindow window(*session_);
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    const QString captcha = QStringLiteral("请提交验证码后继续");
    server_->route("/m", HttpResponse::utf8(captcha));
    QCOMPARE(FetchPageUtf8(*session_, server_->url(QStringLiteral("/m")), WaitMode::OneMinute).text,
             captcha);
    QCOMPARE(window.shows, 0);
}

// Creates an application object without a GUI, so the tests get the event loop they need for
// sockets and timers but no display.
QTEST_GUILESS_MAIN(TestFetchPage)
#include "test_fetch_page.moc"
