#include "base/session.h"
#include "login/browser_profile.h"
#include "login/capture_page.h"
#include "login/web_browser.h"
#include "net/fetch_page.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

using namespace limu;
using limu::test::HttpRequest;
using limu::test::HttpResponse;
using limu::test::TestHttpServer;

namespace {

// Keeps duplicates, so a caller can count a name and notice a cookie stored twice.
QStringList CookieNames(const QList<QNetworkCookie>& cookies) {
    QStringList names;
    for (const QNetworkCookie& cookie : cookies)
        names.append(QString::fromLatin1(cookie.name()));
    return names;
}

} // namespace

class TestWebBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void freshBrowserHasNoDocument();
    void hiddenBrowserLoadsWithoutView();
    void captureIsTheDocumentTreeWithClassValuesQuoted();
    void failedNavigationCompletesToo();
    void stopKeepsTheDocumentLoadedSoFar();
    void earlierNavigationsFinishDoesNotCompleteTheNext_data();
    void earlierNavigationsFinishDoesNotCompleteTheNext();
    void sameDocumentNavigationCompletes();
    void silentModeAnswersThePagesDialogs();
    void browserCookiesGoWithTheProgramsRequests();
    void responseCookiesReachTheBrowser();
    void cookiesFromBeforeTheBrowserExistedReachIt();
    void lastWriterOfACookieWinsOnBothSides();
    void oneProfilePerSession();
    void pageThatNeverAnswersGivesEmptyCapture(); // leaves a hung renderer: keep it last

private:
    // True means only that the navigation completed within ten seconds. A refused connection
    // completes as well, so a caller that needs the page must check its content.
    bool load(WebBrowser& browser, const QString& address);

    // Routes and recorded requests stay for the whole run, so a test that counts requests has to
    // compare with the count it started from.
    TestHttpServer server_;
    // Cookies left by one test are still sent and still readable in later ones. The cookie tests
    // therefore use different cookie names, and look for their own with contains() or by name
    // where this session is used.
    Session session_;
};

// Qt Test runs this once before the other slots, so /plain is available to every test without
// being registered again.
void TestWebBrowser::initTestCase() {
    QVERIFY(server_.listen());
    server_.route("/plain", HttpResponse::utf8(QStringLiteral("<html><body>plain</body></html>")));
}

bool TestWebBrowser::load(WebBrowser& browser, const QString& address) {
    // The spy must exist before navigate(), or a completion signalled early would be missed and
    // the wait would run to its limit.
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    browser.navigate(address);
    return complete.wait(10000);
}

void TestWebBrowser::freshBrowserHasNoDocument() {
    WebBrowser browser(session_);
    QCOMPARE(browser.readyState(), WebBrowser::Uninitialized);
    QCOMPARE(browser.location(), QString());
    QCOMPARE(browser.outerHtml(), QString());
    QCOMPARE(browser.documentCookie(), QString());
    QCOMPARE(CapturePageHtml(browser), QString());
    // An address of blanks only is no navigation: the state stays Uninitialized and no page is
    // created.
    browser.navigate(QStringLiteral("   "));
    QCOMPARE(browser.readyState(), WebBrowser::Uninitialized);
    QVERIFY(!browser.findChild<QWebEnginePage*>()); // no page, no web engine until needed
}

void TestWebBrowser::hiddenBrowserLoadsWithoutView() {
    WebBrowser browser(session_);
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    browser.navigate(server_.url(QStringLiteral("/plain")));
    // navigate() sets Loading before it returns, without the event loop running. Code that polls
    // for Complete right after it therefore cannot mistake the previous page's state for the new
    // one's.
    QCOMPARE(browser.readyState(), WebBrowser::Loading);
    QVERIFY(complete.wait(10000));
    QCOMPARE(complete.count(), 1);
    QCOMPARE(browser.readyState(), WebBrowser::Complete);
    QCOMPARE(browser.location(), server_.url(QStringLiteral("/plain")));
    // The served text has no head element; the empty one shows that outerHtml() gives the
    // browser's own tree and not the bytes received.
    QCOMPARE(browser.outerHtml(), QStringLiteral("<html><head></head><body>plain</body></html>"));
}

void TestWebBrowser::failedNavigationCompletesToo() {
    WebBrowser browser(session_);
    // Listening and closing again yields a port number that was free a moment ago, so the
    // connection to it is refused at once instead of waiting for an answer.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QVERIFY(load(browser, QStringLiteral("http://127.0.0.1:%1/gone").arg(port)));
    // A failure ends in Complete like a success, so code waiting for the state or the signal is
    // not left hanging.
    QCOMPARE(browser.readyState(), WebBrowser::Complete);
}

void TestWebBrowser::captureIsTheDocumentTreeWithClassValuesQuoted() {
    // The server sends an unquoted class value; the browser writes its tree out with quotes,
    // so only the "class=" inside the title attribute stays unquoted and gets opened.
    server_.route("/classes", HttpResponse::utf8(QStringLiteral(
                                  "<html><body><div class=plain>a</div>"
                                  "<p title=\"class=u\" class=\"q r\">b</p></body></html>")));
    WebBrowser browser(session_);
    QVERIFY(load(browser, server_.url(QStringLiteral("/classes"))));
    QCOMPARE(CapturePageHtml(browser),
             QStringLiteral("<html><head></head><body><div class=\"plain\">a</div>"
                            "<p title=\"class=\"u\" class=\"q r\">b</p></body></html>"));
}

void TestWebBrowser::stopKeepsTheDocumentLoadedSoFar() {
    QByteArray body = "<html><body><p>FIRST PART</p>";
    body += QByteArray(4000, ' ');
    // Taken before the second part is appended, so the server sends the first paragraph and the
    // padding and then holds back the rest.
    const int sent = int(body.size());
    body += "<p>SECOND PART</p></body></html>";
    server_.route("/stalled", HttpResponse::stalled(body, sent));
    WebBrowser browser(session_);
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    browser.navigate(server_.url(QStringLiteral("/stalled")));
    // The document can be read while it is still loading; the next two checks confirm that nothing
    // has been reported complete by then.
    QTRY_VERIFY_WITH_TIMEOUT(browser.outerHtml().contains(QLatin1String("FIRST PART")), 10000);
    QCOMPARE(browser.readyState(), WebBrowser::Loading);
    QCOMPARE(complete.count(), 0);
    browser.stop();
    // The signal count was 0 just before stop(), so this completion comes from stopping and not
    // from the response, which never finishes.
    QVERIFY(complete.wait(5000));
    QCOMPARE(browser.readyState(), WebBrowser::Complete);
    const QString page = browser.outerHtml();
    QVERIFY(page.contains(QLatin1String("FIRST PART")));
    QVERIFY(!page.contains(QLatin1String("SECOND PART")));
}

// Each row leaves a first navigation unfinished in a different way: stopped explicitly, replaced
// while no byte has come, or replaced when part of the page is already there.
void TestWebBrowser::earlierNavigationsFinishDoesNotCompleteTheNext_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("stopped") << QStringLiteral("/unanswered") << true;
    QTest::newRow("superseded before any answer") << QStringLiteral("/unanswered") << false;
    QTest::newRow("superseded while half sent") << QStringLiteral("/half-sent") << false;
}

void TestWebBrowser::earlierNavigationsFinishDoesNotCompleteTheNext() {
    QFETCH(QString, first);
    QFETCH(bool, stopFirst);
    server_.route("/unanswered", HttpResponse::never());
    // The body is 22 + 4000 + 14 = 4036 bytes long and 4000 are sent, so the response breaks off
    // inside the padding and the closing tags never arrive.
    server_.route("/half-sent",
                  HttpResponse::stalled(
                      "<html><body>FIRST PART" + QByteArray(4000, ' ') + "</body></html>", 4000));
    HttpResponse slow = HttpResponse::utf8(QStringLiteral("<html><body>SLOW</body></html>"));
    // The delay leaves a second in which the end of the first navigation can come in while the new
    // page is still on its way. If that were taken for the new page's completion, the final
    // comparison would find no SLOW document.
    slow.delayMs = 1000;
    server_.route("/slow", slow);
    WebBrowser browser(session_);
    const QByteArray firstPath = first.toLatin1();
    // Two rows ask for /unanswered and the server keeps counting across rows, so the wait below is
    // for one request more than before, not for the first.
    const int asked = server_.count(firstPath);
    browser.navigate(server_.url(first));
    // The first request must have reached the server before it is stopped or replaced; otherwise
    // the browser might drop it unsent and the row would test nothing.
    QTRY_COMPARE_WITH_TIMEOUT(server_.count(firstPath), asked + 1, 10000);
    if (stopFirst)
        browser.stop();
    browser.navigate(server_.url(QStringLiteral("/slow")));
    // Polls the state instead of waiting for the signal, since a signal could also belong to the
    // first navigation.
    QTRY_COMPARE_WITH_TIMEOUT(browser.readyState(), WebBrowser::Complete, 10000);
    // Complete only once the new page is there: whoever waits for it reads it next.
    QCOMPARE(browser.outerHtml(), QStringLiteral("<html><head></head><body>SLOW</body></html>"));
}

// Going from /plain to /plain#part only moves within the loaded document and fetches no new page.
// It must still end in Complete with exactly one signal, or a caller waiting for it would wait in
// vain.
void TestWebBrowser::sameDocumentNavigationCompletes() {
    WebBrowser browser(session_);
    QVERIFY(load(browser, server_.url(QStringLiteral("/plain"))));
    // Created after the first load, so the count of 1 below covers the move to #part alone.
    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    browser.navigate(server_.url(QStringLiteral("/plain#part")));
    QTRY_COMPARE_WITH_TIMEOUT(browser.readyState(), WebBrowser::Complete, 10000);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(browser.location(), server_.url(QStringLiteral("/plain#part")));
}

void TestWebBrowser::silentModeAnswersThePagesDialogs() {
    server_.route("/dialogs",
                  HttpResponse::utf8(QStringLiteral(
                      "<html><body><script>alert('a'); var c = confirm('c');"
                      " var p = prompt('p', 'x'); document.title = 'c=' + c + ' p=' + p;"
                      "</script></body></html>")));
    // A page with a single alert, so that without silent mode exactly one dialog is expected.
    server_.route("/alert", HttpResponse::utf8(QStringLiteral(
                                "<html><body><script>alert('a');</script></body></html>")));
    QWidget window;
    WebBrowser browser(session_);
    QWidget* view = browser.createView(&window);
    view->resize(400, 300);
    window.show();
    int dialogs = 0;
    QTimer closer;
    // A modal dialog holds up the test's own sequence, but timers still fire while it is open.
    // This one closes whatever is modal and counts it, which lets the load go on.
    connect(&closer, &QTimer::timeout, this, [&dialogs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    closer.start(20);

    // Without silent mode the page's alert is a real dialog; the test sees it.
    QVERIFY(load(browser, server_.url(QStringLiteral("/alert"))));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs, 1, 5000);

    browser.setSilent(true);
    QVERIFY(load(browser, server_.url(QStringLiteral("/dialogs"))));
    auto* page = browser.findChild<QWebEnginePage*>();
    QVERIFY(page);
    // The title carries the answers out of the page: confirm() was accepted and prompt() was
    // cancelled, so its suggested text x was not returned.
    QTRY_COMPARE(page->title(), QStringLiteral("c=true p=null"));
    // Still the one dialog from the first page: none of the three calls in the second page opened
    // a window.
    QCOMPARE(dialogs, 1);
}

void TestWebBrowser::browserCookiesGoWithTheProgramsRequests() {
    HttpResponse setter = HttpResponse::utf8(QStringLiteral(
        "<html><body><script>document.cookie = 'byScript=3; path=/';</script></body></html>"));
    setter.headers.append({QByteArray("Set-Cookie"), QByteArray("byHeader=1; path=/")});
    setter.headers.append({QByteArray("Set-Cookie"), QByteArray("httpOnly=2; path=/; HttpOnly")});
    server_.route("/browser-sets", setter);
    server_.route("/browser-clears",
                  HttpResponse::utf8(QStringLiteral(
                      "<html><body><script>document.cookie = 'byScript=; expires=Thu, 01 Jan "
                      "1970 00:00:00 GMT; path=/';</script></body></html>")));
    server_.route("/echo", HttpResponse::gbk(QStringLiteral("echo")));
    const QUrl echo(server_.url(QStringLiteral("/echo")));

    WebBrowser browser(session_);
    QVERIFY(load(browser, server_.url(QStringLiteral("/browser-sets"))));
    // A cookie set by script reaches the store a moment after the load.
    QTRY_COMPARE(
        CookieNames(session_.cookieJar->cookiesForUrl(echo)).count(QStringLiteral("byScript")), 1);
    QString address = echo.toString();
    QCOMPARE(FetchPage(session_, address, WaitMode::OneMinute).text, QStringLiteral("echo"));
    const QByteArray sent = server_.requests("/echo").last().header("Cookie");
    QVERIFY2(sent.contains("byHeader=1") && sent.contains("httpOnly=2") &&
                 sent.contains("byScript=3"),
             sent.constData());

    QVERIFY(load(browser, server_.url(QStringLiteral("/browser-clears"))));
    QTRY_COMPARE(
        CookieNames(session_.cookieJar->cookiesForUrl(echo)).count(QStringLiteral("byScript")), 0);
}

void TestWebBrowser::responseCookiesReachTheBrowser() {
    HttpResponse setter = HttpResponse::gbk(QStringLiteral("set"));
    setter.headers.append({QByteArray("Set-Cookie"), QByteArray("fromRequest=4; path=/")});
    server_.route("/request-sets", setter);
    server_.route("/page", HttpResponse::utf8(QStringLiteral("<html><body>page</body></html>")));

    WebBrowser browser(session_);
    QVERIFY(load(browser, server_.url(QStringLiteral("/plain")))); // the browser exists first
    QString address = server_.url(QStringLiteral("/request-sets"));
    QCOMPARE(FetchPage(session_, address, WaitMode::OneMinute).text, QStringLiteral("set"));
    QVERIFY(load(browser, server_.url(QStringLiteral("/page"))));
    QVERIFY(server_.requests("/page").last().header("Cookie").contains("fromRequest=4"));
    QVERIFY(browser.documentCookie().contains(QLatin1String("fromRequest=4")));
}

void TestWebBrowser::cookiesFromBeforeTheBrowserExistedReachIt() {
    HttpResponse setter = HttpResponse::gbk(QStringLiteral("set"));
    setter.headers.append({QByteArray("Set-Cookie"), QByteArray("early=5; path=/")});
    server_.route("/early-sets", setter);
    Session session; // its browser profile does not exist yet
    QString address = server_.url(QStringLiteral("/early-sets"));
    QCOMPARE(FetchPage(session, address, WaitMode::OneMinute).text, QStringLiteral("set"));
    WebBrowser browser(session);
    QVERIFY(load(browser, server_.url(QStringLiteral("/plain"))));
    QCOMPARE(browser.documentCookie(), QStringLiteral("early=5"));
}

// One cookie is written three times, by a response to FetchPage, by a page script and by a
// response again. After each change of writer the other side must hold the new value alone.
void TestWebBrowser::lastWriterOfACookieWinsOnBothSides() {
    auto setter = [](const char* value) {
        HttpResponse response = HttpResponse::gbk(QStringLiteral("set"));
        response.headers.append(
            {QByteArray("Set-Cookie"), "shared=" + QByteArray(value) + "; path=/"});
        return response;
    };
    server_.route("/shared-1", setter("fromRequest1"));
    server_.route("/shared-3", setter("fromRequest3"));
    server_.route("/shared-2", HttpResponse::utf8(QStringLiteral(
                                   "<html><body><script>document.cookie = 'shared=fromPage2; "
                                   "path=/';</script></body></html>")));
    server_.route("/shared-echo", HttpResponse::gbk(QStringLiteral("echo")));
    const QUrl echo(server_.url(QStringLiteral("/shared-echo")));
    // Joins every value stored under the name, so a stale duplicate would show as
    // "fromRequest1,fromPage2" instead of passing unnoticed.
    auto jarValue = [this, &echo] {
        const QList<QNetworkCookie> cookies = session_.cookieJar->cookiesForUrl(echo);
        QByteArrayList values;
        for (const QNetworkCookie& cookie : cookies) {
            if (cookie.name() == "shared")
                values.append(cookie.value());
        }
        return values.join(',');
    };

    WebBrowser browser(session_);
    QString address = server_.url(QStringLiteral("/shared-1"));
    FetchPage(session_, address, WaitMode::OneMinute);
    QVERIFY(load(browser, server_.url(QStringLiteral("/shared-2"))));
    // The script's cookie reaches the jar with a delay; fetching before that would send
    // fromRequest1.
    QTRY_COMPARE(jarValue(), QByteArray("fromPage2"));
    address = echo.toString();
    FetchPage(session_, address, WaitMode::OneMinute);
    // Collects each shared= pair from the header, so that the comparison also fails if the old
    // value is sent next to the new one.
    QByteArrayList sentShared;
    const QByteArrayList sent = server_.requests("/shared-echo").last().header("Cookie").split(';');
    for (const QByteArray& pair : sent) {
        if (pair.trimmed().startsWith("shared="))
            sentShared.append(pair.trimmed());
    }
    QCOMPARE(sentShared, QByteArrayList{"shared=fromPage2"});

    address = server_.url(QStringLiteral("/shared-3"));
    FetchPage(session_, address, WaitMode::OneMinute);
    QTRY_VERIFY(browser.documentCookie().contains(QLatin1String("shared=fromRequest3")));
    QVERIFY(!browser.documentCookie().contains(QLatin1String("fromPage2")));
    QTest::qWait(100); // let the store's echo of the change come back
    // The echo must neither bring fromPage2 back nor add a second entry to the jar.
    QCOMPARE(jarValue(), QByteArray("fromRequest3"));
}

void TestWebBrowser::oneProfilePerSession() {
    WebBrowser first(session_);
    WebBrowser second(session_);
    // Both browsers have to navigate first, because a WebBrowser has no page to find until then.
    QVERIFY(load(first, server_.url(QStringLiteral("/plain"))));
    QVERIFY(load(second, server_.url(QStringLiteral("/plain"))));
    auto* a = first.findChild<QWebEnginePage*>();
    auto* b = second.findChild<QWebEnginePage*>();
    QVERIFY(a && b);
    QCOMPARE(a->profile(), b->profile());
    QCOMPARE(a->profile(), BrowserProfile(session_));
    // An off-the-record profile keeps its cookies and cache in memory, so nothing from the session
    // is left on disk.
    QVERIFY(a->profile()->isOffTheRecord());
}

void TestWebBrowser::pageThatNeverAnswersGivesEmptyCapture() {
    // The endless loop sits in a timer callback, so the page can finish loading first. From then
    // on its script thread is busy for good and answers no further script.
    server_.route("/hangs", HttpResponse::utf8(
                                QStringLiteral("<html><body>hangs<script>setTimeout(function () {"
                                               " for (;;) {} }, 0);</script></body></html>")));
    WebBrowser browser(session_);
    QVERIFY(load(browser, server_.url(QStringLiteral("/hangs"))));
    // Keep moving the clock past the script time limit.
    QTimer clockJumps;
    // Each tick moves the session's clock on by a minute, so a wait measured by that clock runs
    // out in moments of real time. The clock is not set back afterwards.
    connect(&clockJumps, &QTimer::timeout, this,
            [this] { session_.clock.setNow(session_.clock.now().addSecs(60)); });
    clockJumps.start(300);
    // The page's loop begins with its first timer, which may come after a first capture: once
    // it has begun, no capture gets an answer.
    QTRY_COMPARE_WITH_TIMEOUT(CapturePageHtml(browser), QString(), 20000);
    // Reading the cookies needs an answer from the page too. In a full run earlier tests have left
    // cookies in session_, so the empty string here comes from the hung page and not from an empty
    // store.
    QCOMPARE(browser.documentCookie(), QString());
}

LIMU_BROWSER_TEST_MAIN(TestWebBrowser)
#include "test_web_browser.moc"
