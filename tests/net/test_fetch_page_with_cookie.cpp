// FetchPageWithCookie: browser-like headers, cookie scoping per hop, redirects, charsets.
#include "base/session.h"
#include "limu/config.h"
#include "net/cookie_scope.h"
#include "net/fetch_page_with_cookie.h"
#include "net/response_charset.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_http_server.h"

#include <QNetworkCookie>
#include <QNetworkProxy>
#include <QTest>

using namespace limu;
using namespace limu::test;

namespace {

// Compared byte for byte with the header the server receives, so this text has to change together
// with the one the fetch sends.
const QByteArray UserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; rv:1.9.2.25) Gecko/20111212 Firefox/3.6.25";
const QByteArray Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// Returns the wanted names in the order the request carries them, with repeats kept. Comparing the
// result with the wanted list therefore checks presence, order and single use in one step. Names
// are matched with their exact capitals.
QList<QByteArray> NamesAmong(const HttpRequest& request, const QList<QByteArray>& wanted) {
    QList<QByteArray> names;
    for (const auto& [name, value] : request.headers) {
        if (wanted.contains(name))
            names.append(name);
    }
    return names;
}

// Captured cookies, one Set-Cookie value a line.
QList<QNetworkCookie> Captured(const QByteArray& lines) {
    // Empty text yields an empty list, which the tests use for a session without captured cookies.
    QList<QNetworkCookie> cookies;
    for (const QByteArray& line : lines.split('\n'))
        cookies += QNetworkCookie::parseCookies(line);
    return cookies;
}

} // namespace

class TestFetchPageWithCookie : public QObject {
    Q_OBJECT
private slots:
    void init();

    void hostMatching_data();
    void hostMatching();
    void cookieHeaderOnlyForMarketAndMallHosts_data();
    void cookieHeaderOnlyForMarketAndMallHosts();

    void sendsBrowserHeadersInOrder();
    void noCapturedCookieSendsNoCookieHeader_data();
    void noCapturedCookieSendsNoCookieHeader();
    void cookieHeaderKeepsEachCookiesOwnRules_data();
    void cookieHeaderKeepsEachCookiesOwnRules();
    void cookieIsDecidedAgainOnEveryRedirectHop();
    void keepsOffTheSharedCookieJar();

    void addressWithoutTtpSendsNothing_data();
    void addressWithoutTtpSendsNothing();
    void foreignHostIsNotFetched_data();
    void foreignHostIsNotFetched();
    void redirectIsFollowedToTheFinalPage();
    void redirectLoopEndsEmpty();
    void errorStatusPageIsReturned();

    void charsetChoice_data();
    void charsetChoice();
    void declaredCharsetIsUsed();
    void undeclaredGbkPageIsReadAsGbk();

private:
    // Requests to any host go to the test server, which sees the full address as the path; the
    // marketplace's and the mall's domains are their own again.
    void proxyEverythingToTheServer();

    std::unique_ptr<Session> session_;
    std::unique_ptr<TestHttpServer> server_;
    ScopedConfig builtIn_;
};

void TestFetchPageWithCookie::init() {
    // The test server on 127.0.0.1 stands for a host of the mall, until the proxy makes it
    // stand for every host under their own names.
    builtIn_.restore();
    config::Active().MallDomain = QStringLiteral("127.0.0.1");
    session_ = std::make_unique<Session>();
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->listen());
}

void TestFetchPageWithCookie::proxyEverythingToTheServer() {
    builtIn_.restore();
    session_->network.setProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server_->port()));
}

// A host belongs to a domain if it equals the domain or ends with a dot and the domain. The
// remaining rows are near misses of that rule.
void TestFetchPageWithCookie::hostMatching_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("within");
    QTest::newRow("the domain itself") << "example.com"
                                       << "example.com" << true;
    QTest::newRow("a subdomain") << "item.example.com"
                                 << "example.com" << true;
    QTest::newRow("a deeper subdomain") << "a.b.example.com"
                                        << "example.com" << true;
    // The text does end with "example.com", but the character before it is no dot.
    QTest::newRow("name ending in the domain") << "badexample.com"
                                               << "example.com" << false;
    QTest::newRow("domain as a prefix") << "example.com.evil.net"
                                        << "example.com" << false;
    QTest::newRow("parent of the domain") << "com"
                                          << "example.com" << false;
    QTest::newRow("empty host") << ""
                                << "example.com" << false;
    // A blank configured domain must not open the door to every host, which a bare suffix
    // comparison would do.
    QTest::newRow("empty domain holds nothing") << "example.com"
                                                << "" << false;
}

void TestFetchPageWithCookie::hostMatching() {
    builtIn_.restore();
    QFETCH(QString, host);
    QFETCH(QString, domain);
    QFETCH(bool, within);
    QCOMPARE(HostWithinDomain(host, domain), within);
}

void TestFetchPageWithCookie::cookieHeaderOnlyForMarketAndMallHosts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("item host") << "item.taobao.com" << true;
    QTest::newRow("market domain") << "taobao.com" << true;
    QTest::newRow("mall item host") << "detail.tmall.com" << true;
    QTest::newRow("look-alike") << "taobao.com.example.net" << false;
    QTest::newRow("suffix without dot") << "faketmall.com" << false;
    // Refused although init() made this address the mall's domain, because the test puts the
    // built-in configuration back first.
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("localhost") << "localhost" << false;
}

void TestFetchPageWithCookie::cookieHeaderOnlyForMarketAndMallHosts() {
    builtIn_.restore();
    QFETCH(QString, host);
    QFETCH(bool, allowed);
    QCOMPARE(CookieHeaderAllowed(host), allowed);
}

void TestFetchPageWithCookie::sendsBrowserHeadersInOrder() {
    proxyEverythingToTheServer();
    server_->route("http://item.taobao.com/item.htm", HttpResponse::utf8(QStringLiteral("page")));
    session_->state.CapturedCookies = Captured("cna=abc; Domain=.taobao.com; Path=/\n"
                                               "_tb_token_=x1; Domain=.taobao.com; Path=/");
    const QString referer = QStringLiteral("https://s.taobao.com/search?q=1");

    QCOMPARE(FetchPageWithCookie(*session_,
                                 ParseWebAddress(QStringLiteral("http://item.taobao.com/item.htm")),
                                 referer)
                 .text,
             QStringLiteral("page"));

    const HttpRequest request = server_->requests("http://item.taobao.com/item.htm").value(0);
    const QList<QByteArray> ours = {"User-Agent", "Accept", "Connection", "Cookie", "Referer"};
    QCOMPARE(NamesAmong(request, ours), ours);
    QCOMPARE(request.header("User-Agent"), UserAgent);
    QCOMPARE(request.header("Accept"), Accept);
    QCOMPARE(request.header("Connection"), QByteArray("Keep-Alive"));
    QCOMPARE(request.header("Cookie"), QByteArray("cna=abc; _tb_token_=x1"));
    QCOMPARE(request.header("Referer"), referer.toUtf8());
}

// Three ways to end up with no cookie for the request: none was captured, the only one is limited
// to https, or the only one belongs to the other domain.
void TestFetchPageWithCookie::noCapturedCookieSendsNoCookieHeader_data() {
    QTest::addColumn<QByteArray>("cookies");
    QTest::newRow("login window never closed") << QByteArray();
    QTest::newRow("only a Secure cookie, plain http")
        << QByteArray("cookie2=secret; Domain=.taobao.com; Path=/; Secure");
    QTest::newRow("only the mall's cookie at a marketplace host")
        << QByteArray("m=1; Domain=.tmall.com; Path=/");
}

void TestFetchPageWithCookie::noCapturedCookieSendsNoCookieHeader() {
    QFETCH(QByteArray, cookies);
    proxyEverythingToTheServer();
    server_->route("http://item.taobao.com/a", HttpResponse::utf8(QStringLiteral("page")));
    session_->state.CapturedCookies = Captured(cookies);
    QCOMPARE(FetchPageWithCookie(*session_,
                                 ParseWebAddress(QStringLiteral("http://item.taobao.com/a")),
                                 QStringLiteral("http://ref.example/"))
                 .text,
             QStringLiteral("page"));
    const HttpRequest request = server_->requests("http://item.taobao.com/a").value(0);
    QVERIFY(!request.hasHeader("Cookie"));
    QCOMPARE(request.header("Referer"), QByteArray("http://ref.example/"));
}

void TestFetchPageWithCookie::cookieHeaderKeepsEachCookiesOwnRules_data() {
    QTest::addColumn<QByteArray>("cookies"); // one Set-Cookie value a line
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("header");
    // One cookie limited to https and one without that limit, used over both schemes: http gets
    // only "p=2", https gets both in captured order.
    const QByteArray secure = "s=1; Domain=.taobao.com; Path=/; Secure\n"
                              "p=2; Domain=.taobao.com; Path=/";
    QTest::newRow("Secure cookie left out over plain http")
        << secure << "http://item.taobao.com/a" << QByteArray("p=2");
    QTest::newRow("Secure cookie sent over https")
        << secure << "https://item.taobao.com/a" << QByteArray("s=1; p=2");
    // The second cookie names no path. Normalizing gives it "/" from the capture address, so it
    // applies everywhere, while the first applies only below /member.
    const QByteArray paths = "m=1; Domain=.taobao.com; Path=/member\nr=2; Domain=.taobao.com";
    QTest::newRow("cookie of another path left out")
        << paths << "http://item.taobao.com/item.htm" << QByteArray("r=2");
    QTest::newRow("cookie of its path sent")
        << paths << "http://item.taobao.com/member/x" << QByteArray("m=1; r=2");
    // The first cookie's expiry has passed, so only the second is left for the header even though
    // domain and path fit both.
    QTest::newRow("expired cookie left out")
        << QByteArray("old=1; Domain=.taobao.com; Path=/; Expires=Wed, 01 Jan 2020 00:00:00 GMT\n"
                      "new=2; Domain=.taobao.com; Path=/")
        << "http://item.taobao.com/a" << QByteArray("new=2");
    // Without a Domain attribute, normalizing stores the capturing host itself with no leading
    // dot. The cookie then fits item.taobao.com only and not its sibling hosts.
    const QByteArray hostOnly = "h=1; Path=/";
    QTest::newRow("host-only cookie at another host of the domain")
        << hostOnly << "http://detail.taobao.com/a" << QByteArray();
    QTest::newRow("host-only cookie at its host")
        << hostOnly << "http://item.taobao.com/a" << QByteArray("h=1");
    // Both cookies are in the same captured list, and the address alone decides which one is used.
    QTest::newRow("each domain's cookies at its own hosts")
        << QByteArray("t=1; Domain=.taobao.com\nm=2; Domain=.tmall.com")
        << "http://detail.tmall.com/item.htm" << QByteArray("m=2");
}

void TestFetchPageWithCookie::cookieHeaderKeepsEachCookiesOwnRules() {
    QFETCH(QByteArray, cookies);
    QFETCH(QString, address);
    QFETCH(QByteArray, header);
    builtIn_.restore();
    // Captured from item.taobao.com, as the store holds them: domains and paths filled in.
    QList<QNetworkCookie> captured = Captured(cookies);
    for (QNetworkCookie& cookie : captured)
        cookie.normalize(QUrl(QStringLiteral("https://item.taobao.com/")));
    QCOMPARE(CookieHeaderFor(captured, QUrl(address)), header);
}

void TestFetchPageWithCookie::cookieIsDecidedAgainOnEveryRedirectHop() {
    proxyEverythingToTheServer();
    server_->route("http://item.taobao.com/a",
                   HttpResponse::redirect("http://tracker.example.net/b"));
    server_->route("http://tracker.example.net/b",
                   HttpResponse::redirect("http://detail.tmall.com/c"));
    server_->route("http://detail.tmall.com/c", HttpResponse::utf8(QStringLiteral("final")));
    session_->state.CapturedCookies = Captured("cookie2=secret; Domain=.taobao.com; Path=/\n"
                                               "mall=m1; Domain=.tmall.com; Path=/");

    QCOMPARE(FetchPageWithCookie(*session_,
                                 ParseWebAddress(QStringLiteral("http://item.taobao.com/a")),
                                 QStringLiteral("http://ref.example/"))
                 .text,
             QStringLiteral("final"));

    const HttpRequest first = server_->requests("http://item.taobao.com/a").value(0);
    const HttpRequest foreign = server_->requests("http://tracker.example.net/b").value(0);
    const HttpRequest last = server_->requests("http://detail.tmall.com/c").value(0);
    QCOMPARE(first.header("Cookie"), QByteArray("cookie2=secret"));
    QVERIFY2(!foreign.hasHeader("Cookie"), "the marketplace session leaked to another host");
    QCOMPARE(last.header("Cookie"), QByteArray("mall=m1"));
    QCOMPARE(foreign.header("Referer"), QByteArray("http://ref.example/"));
}

void TestFetchPageWithCookie::keepsOffTheSharedCookieJar() {
    QNetworkCookie shared("shared", "1");
    shared.setDomain(QStringLiteral("127.0.0.1"));
    shared.setPath(QStringLiteral("/"));
    session_->cookieJar->insertCookie(shared);
    HttpResponse response = HttpResponse::utf8(QStringLiteral("page"));
    response.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("fromPage=2; Path=/")));
    server_->route("/p", response);

    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(server_->url(QStringLiteral("/p"))),
                                 QString())
                 .text,
             QStringLiteral("page"));
    QVERIFY(!server_->requests("/p").value(0).hasHeader("Cookie"));
    const auto jar = session_->cookieJar->cookiesForUrl(QUrl(server_->url(QStringLiteral("/p"))));
    QCOMPARE(jar.size(), 1);
    QCOMPARE(jar.value(0).name(), QByteArray("shared"));
}

void TestFetchPageWithCookie::addressWithoutTtpSendsNothing_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("sent");
    QTest::newRow("empty") << QString() << false;
    // "ftp" contains "tp" but not "ttp", so the address is turned down before anything is sent.
    QTest::newRow("ftp site") << QStringLiteral("ftp://127.0.0.1:%1/p") << false;
    // "Http" contains "ttp" in lower case, so the capital letter does no harm here, whereas
    // FetchPage turns the same spelling down.
    QTest::newRow("capitalised scheme passes") << QStringLiteral("Http://127.0.0.1:%1/p") << true;
}

void TestFetchPageWithCookie::addressWithoutTtpSendsNothing() {
    QFETCH(QString, address);
    QFETCH(bool, sent);
    if (address.contains(QLatin1String("%1")))
        address = address.arg(server_->port());
    server_->route("/p", HttpResponse::utf8(QStringLiteral("page")));
    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(address), QString()).text,
             sent ? QStringLiteral("page") : QString());
    QCOMPARE(server_->total(), sent ? 1 : 0);
}

// The domain stands in the query, in the path or at the front of a longer host name. Only the end
// of the host counts, so none of these may be fetched.
void TestFetchPageWithCookie::foreignHostIsNotFetched_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("domain in the query") << QStringLiteral("http://shop.example.net/item.htm"
                                                           "?from=taobao.com&id=1");
    QTest::newRow("domain in the path")
        << QStringLiteral("http://shop.example.net/item.taobao.com/");
    QTest::newRow("domain before a foreign one")
        << QStringLiteral("http://item.taobao.com.example.net/item.htm?id=1");
}

void TestFetchPageWithCookie::foreignHostIsNotFetched() {
    QFETCH(QString, address);
    proxyEverythingToTheServer();
    server_->setFallback(
        [](const HttpRequest&) { return HttpResponse::utf8(QStringLiteral("x")); });
    session_->state.CapturedCookies = Captured("cookie2=secret; Domain=.taobao.com; Path=/");
    const FetchedPage got = FetchPageWithCookie(*session_, ParseWebAddress(address),
                                                QStringLiteral("http://ref.example/"));
    QCOMPARE(got.text, QString());
    QCOMPARE(got.outcome, FetchOutcome::NotWebAddress);
    QCOMPARE(server_->total(), 0);
}

void TestFetchPageWithCookie::redirectIsFollowedToTheFinalPage() {
    server_->route("/short", HttpResponse::redirect("/long?id=7", 301));
    server_->route("/long", HttpResponse::utf8(QStringLiteral("宝贝详情")));
    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(server_->url(QStringLiteral("/short"))),
                                 QString())
                 .text,
             QStringLiteral("宝贝详情"));
    QCOMPARE(server_->requests("/long").value(0).query, QByteArray("id=7"));
}

void TestFetchPageWithCookie::redirectLoopEndsEmpty() {
    server_->route("/loop", HttpResponse::redirect("/loop"));
    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(server_->url(QStringLiteral("/loop"))),
                                 QString())
                 .text,
             QString());
    QVERIFY2(server_->count("/loop") > 1 && server_->count("/loop") <= 12,
             qPrintable(QString::number(server_->count("/loop"))));
}

void TestFetchPageWithCookie::errorStatusPageIsReturned() {
    HttpResponse response = HttpResponse::utf8(QStringLiteral("没有找到"));
    response.status = 404;
    server_->route("/gone", response);
    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(server_->url(QStringLiteral("/gone"))),
                                 QString())
                 .text,
             QStringLiteral("没有找到"));
}

// The rows follow the order of choice: the charset in the Content-Type header, then the one in a
// meta tag, then UTF-8 if the bytes are valid as such, and otherwise GBK.
void TestFetchPageWithCookie::charsetChoice_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    const QString title = QStringLiteral("女装");
    const QByteArray gbk = ToGbk(title);
    const QByteArray utf8 = title.toUtf8();
    QTest::newRow("declared gbk") << gbk << QByteArray("text/html; charset=GBK") << title;
    QTest::newRow("declared quoted utf-8")
        << utf8 << QByteArray("text/html;charset=\"utf-8\"") << title;
    // The meta tag names gbk but the bytes are UTF-8, so the text comes out right only if the
    // header wins.
    QTest::newRow("declared over meta")
        << QByteArray("<meta charset=\"gbk\">") + utf8 << QByteArray("text/html; charset=utf-8")
        << QStringLiteral("<meta charset=\"gbk\">") + title;
    // The tag is in capitals and its value has no quotes. The GBK bytes of this title are also
    // valid UTF-8, so overlooking the tag would give a wrong text instead of falling back to GBK.
    QTest::newRow("meta charset") << QByteArray("<html><META charset=gbk>") + gbk
                                  << QByteArray("text/html")
                                  << QStringLiteral("<html><META charset=gbk>") + title;
    QTest::newRow("meta http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">") +
               gbk
        << QByteArray()
        << QStringLiteral(
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">") +
               title;
    // A charset name that cannot be resolved counts as no declaration, and the choice moves on to
    // the checks of the content.
    QTest::newRow("unknown declared, valid utf-8")
        << utf8 << QByteArray("text/html; charset=x-none") << title;
    QTest::newRow("nothing declared, valid utf-8") << utf8 << QByteArray() << title;
    // Short GBK texts can happen to be valid UTF-8 ("女装" is); this one is not.
    QTest::newRow("nothing declared, not utf-8")
        << ToGbk(QStringLiteral("淘宝网")) << QByteArray() << QStringLiteral("淘宝网");
    // These bytes mean the same in UTF-8 and GBK, so the row holds whichever of the two is chosen.
    QTest::newRow("plain ascii") << QByteArray("abc") << QByteArray() << QStringLiteral("abc");
}

void TestFetchPageWithCookie::charsetChoice() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QCOMPARE(DecodeResponseText(body, contentType), text);
}

void TestFetchPageWithCookie::declaredCharsetIsUsed() {
    // Bytes that are valid UTF-8 too: only the declaration tells them apart.
    server_->route("/gbk", HttpResponse::gbk(QStringLiteral("女装")));
    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(server_->url(QStringLiteral("/gbk"))),
                                 QString())
                 .text,
             QStringLiteral("女装"));
}

void TestFetchPageWithCookie::undeclaredGbkPageIsReadAsGbk() {
    server_->route("/gbk", HttpResponse::bytes(ToGbk(QStringLiteral("淘宝网")), "text/html"));
    QCOMPARE(FetchPageWithCookie(*session_, ParseWebAddress(server_->url(QStringLiteral("/gbk"))),
                                 QString())
                 .text,
             QStringLiteral("淘宝网"));
}

// The test class is declared in a source file, so its generated meta-object code has to be
// included below for the slots to be found and linked.
QTEST_GUILESS_MAIN(TestFetchPageWithCookie)
#include "test_fetch_page_with_cookie.moc"
