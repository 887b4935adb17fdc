// Addresses turned into the address to fetch: the mobile rewrite through the mobile page, and
// the hidden browser that follows an address to where it ends.
#include "base/session.h"
#include "limu/config.h"
#include "login/follow_address.h"
#include "login/web_browser.h"
#include "query/item_address.h"
#include "query/mobile_address.h"
#include "query/resolve_via_browser.h"
#include "tests/support/closed_port.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/scoped_config.h"
#include "tests/support/shorten_waits.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

using namespace limu;
using namespace limu::test;

class TestAddressFollowing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void mobileAddressBecomesTheCanonicalOne_data();
    void mobileAddressBecomesTheCanonicalOne();

    void browserEndsWhereTheAddressLeads_data();
    void browserEndsWhereTheAddressLeads();
    void addressesThatAreNoWebAddressLeaveTheBrowserAlone_data();
    void addressesThatAreNoWebAddressLeaveTheBrowserAlone();
    void pageThatNeverCompletesIsStoppedAtTheMinute();

private:
    // ResolveViaBrowser with browser as the session's hidden browser.
    QString resolve(WebBrowser& browser, const QString& address);

    Session session_;
    TestHttpServer server_;
    ScopedConfig config_;
};

void TestAddressFollowing::initTestCase() {
    config::Active().ItemPageBase = QStringLiteral("https://item.example.com/");
    QVERIFY(server_.listen());
    server_.route("/mobile", HttpResponse::utf8(MobileItemPage(QStringLiteral("18959526273"))));
    server_.route("/landed", HttpResponse::utf8(QStringLiteral("<html>landed</html>")));
    server_.route("/moved",
                  HttpResponse::redirect(server_.url(QStringLiteral("/landed")).toUtf8()));
    server_.route("/hop", HttpResponse::utf8(QStringLiteral(
                              "<html><script>location.replace('/landed')</script></html>")));
    server_.route("/never", HttpResponse::never());
    ShortenWaits(session_, server_, "/never");
}

QString TestAddressFollowing::resolve(WebBrowser& browser, const QString& address) {
    session_.followInHiddenBrowser = [this, &browser](const QString& target) {
        return FollowAddress(session_, browser, target);
    };
    const QString location = ResolveViaBrowser(session_, ParseItemAddress(address).web);
    session_.followInHiddenBrowser = nullptr;
    return location;
}

void TestAddressFollowing::mobileAddressBecomesTheCanonicalOne_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("withRules");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("pageRequests");

    // The mobile host stands only in the query. The address thus counts as mobile, while the
    // request still goes to the loopback server, where it can be counted.
    const QString mobile = server_.url(QStringLiteral("/mobile?from=//m.taobao.com/"));
    const QString canonical = QStringLiteral("https://item.example.com/item.htm?id=");
    // The desktop address leads to the same /mobile route, so a needless fetch would show up as a
    // request instead of passing unnoticed.
    const QString desktop = server_.url(QStringLiteral("/mobile?id=1"));
    QTest::newRow("desktop address unchanged") << desktop << true << desktop << 0;
    QTest::newRow("capital M is no mobile address")
        << server_.url(QStringLiteral("/mobile?from=//M.taobao.com/")) << true
        << server_.url(QStringLiteral("/mobile?from=//M.taobao.com/")) << 0;
    QTest::newRow("mobile page gives the id")
        << mobile << true << canonical + QStringLiteral("18959526273") << 1;
    // The page is still fetched, but an empty rule table cuts no id from it. The result is then
    // the canonical address ending in "id=", not the mobile address that was passed in.
    QTest::newRow("no rules: no id") << mobile << false << canonical << 1;
    // A failed fetch ends like a page without an id. The count stays 0 because the request goes to
    // a port other than that of server_.
    QTest::newRow("page cannot be fetched: no id")
        << QStringLiteral("http://127.0.0.1:%1/?//m.taobao.com").arg(ClosedPort()) << true
        << canonical << 0;
}

void TestAddressFollowing::mobileAddressBecomesTheCanonicalOne() {
    QFETCH(QString, address);
    QFETCH(bool, withRules);
    QFETCH(QString, result);
    QFETCH(int, pageRequests);
    server_.clearLog();
    const RuleTable rules =
        withRules ? ParseRuleTable(RuleBody(FixtureRules(QString()))) : RuleTable();
    // The rewrite fetches the page before it returns, so the request count is read only after this
    // comparison.
    QCOMPARE(RewriteMobileAddress(session_, address, rules), result);
    QCOMPARE(server_.count("/mobile"), pageRequests);
}

void TestAddressFollowing::browserEndsWhereTheAddressLeads_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("location");
    const QString landed = server_.url(QStringLiteral("/landed"));
    QTest::newRow("page itself") << landed << landed;
    QTest::newRow("server redirect") << server_.url(QStringLiteral("/moved")) << landed;
    QTest::newRow("script hop") << server_.url(QStringLiteral("/hop")) << landed;
}

void TestAddressFollowing::browserEndsWhereTheAddressLeads() {
    QFETCH(QString, address);
    QFETCH(QString, location);
    // Each row gets a browser of its own, so that no location or ready state is left over from the
    // row before.
    WebBrowser browser(session_);
    // A script hop completes one document and then starts the next: wait for the last one.
    QString result = resolve(browser, address);
    // The macro evaluates its first argument again on each try while events are processed. The
    // assignment inside it therefore reads the current location each time, for up to ten seconds.
    if (result != location)
        QTRY_COMPARE_WITH_TIMEOUT(result = browser.location(), location, 10000);
    QVERIFY(browser.silent());
    QCOMPARE(browser.readyState(), WebBrowser::Complete);
}

// The check on the start of an address is exact: one capital letter or one blank before "http" is
// enough for it to be refused.
void TestAddressFollowing::addressesThatAreNoWebAddressLeaveTheBrowserAlone_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("capital Http") << QStringLiteral("Http://127.0.0.1/");
    QTest::newRow("leading blank") << QStringLiteral(" http://127.0.0.1/");
    QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/");
    QTest::newRow("empty") << QString();
}

void TestAddressFollowing::addressesThatAreNoWebAddressLeaveTheBrowserAlone() {
    QFETCH(QString, address);
    WebBrowser browser(session_);
    QCOMPARE(resolve(browser, address), QString());
    QCOMPARE(browser.readyState(), WebBrowser::Uninitialized);
    // The web page object is created only when the browser has something to open. Finding none
    // shows that the address was refused before the browser was set up, which also explains why
    // silent() is still false here and true after a real navigation.
    QVERIFY(!browser.findChild<QWebEnginePage*>());
    QVERIFY(!browser.silent());
}

void TestAddressFollowing::pageThatNeverCompletesIsStoppedAtTheMinute() {
    server_.clearLog();
    WebBrowser browser(session_);
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    // "//" is read as https; nobody listens there, so the browser ends at once, on that address.
    const QString closed = QStringLiteral("127.0.0.1:%1/never").arg(ClosedPort());
    QCOMPARE(resolve(browser, QStringLiteral("//") + closed), QStringLiteral("https://") + closed);

    // The refused connection above may already have raised downloadComplete. Without this the
    // check below could be met by that earlier signal.
    complete.clear();
    // The returned location is of no interest here. What counts is that the call comes back
    // although the server never answers.
    resolve(browser, server_.url(QStringLiteral("/never")));
    QCOMPARE(server_.count("/never"), 1);
    // Only the stop ends a navigation to a server that never answers.
    QVERIFY(complete.count() > 0 || complete.wait(10000));
    QCOMPARE(browser.readyState(), WebBrowser::Complete);
}

LIMU_BROWSER_TEST_MAIN(TestAddressFollowing)
#include "test_address_following.moc"
