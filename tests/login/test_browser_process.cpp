// The embedded browser as the program reaches it: through a real limu-browser process and
// loopback servers. The hand-over's login window, the hidden browser's follow and rendered read,
// the cookies both ways and across processes, the process's end after its idle spell, and a
// process that dies while the program waits on it.
#include "base/session.h"
#include "limu/config.h"
#include "login/browser_helper.h"
#include "login/hidden_browser.h"
#include "login/show_login_window.h"
#include "net/browser_check.h"
#include "tests/support/message_recorder.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <signal.h>

using namespace limu;
using namespace limu::test;

namespace {

bool FromTheBrowser(const HttpRequest& request) {
    return request.header("User-Agent").contains("QtWebEngine");
}

bool Alive(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestBrowserProcess : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void handOverClosesInTheBrowserProcess();
    void loginWindowWithoutTargetOpensTheProgramsLoginPage();
    void followAndRenderedReadRunInTheBrowserProcess();
    void needDuringTheStartWaitsForTheSameProcess();
    void loginWindowDuringARenderedReadLeavesTheReadItsAnswers();
    void cookiesGoBothWaysAndOutliveTheProcess();
    void browserThatCannotStartFailsAsWithoutOne();
    void otherPeersAndMalformedRecordsAreRefused();
    void deadProcessEndsEveryWait_data();
    void deadProcessEndsEveryWait();

private:
    BrowserHelper& helper() { return BrowserHelper::of(*session_); }
    QString url(const char* path) const { return site_->url(QString::fromLatin1(path)); }
    // A request of the program's own, as its queries send them.
    QByteArray programGet(const char* path);
    // Kills the browser process as soon as the site sees the browser ask for path.
    void killWhenTheBrowserAsksFor(const QByteArray& path);

    std::unique_ptr<ScopedConfig> config_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<TestHttpServer> site_;
};

void TestBrowserProcess::init() {
    config_ = std::make_unique<ScopedConfig>();
    site_ = std::make_unique<TestHttpServer>();
    QVERIFY(site_->listen());
    (*config_)->MarketDomain = QStringLiteral("127.0.0.1");
    session_ = std::make_unique<Session>();
    // No limit of the program's waits passes unless a test moves the clock: on a loaded
    // machine a web engine starting and loading takes its time, and each case ends its waits
    // by what the browser does.
    session_->clock.standStill();
    InstallLoginWindow(*session_);
    InstallHiddenBrowser(*session_, nullptr);
}

void TestBrowserProcess::cleanup() {
    session_.reset(); // ends its browser process
    site_.reset();
    config_.reset();
}

QByteArray TestBrowserProcess::programGet(const char* path) {
    std::unique_ptr<QNetworkReply> reply(session_->network.get(QNetworkRequest(QUrl(url(path)))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    return reply->readAll();
}

void TestBrowserProcess::killWhenTheBrowserAsksFor(const QByteArray& path) {
    connect(site_.get(), &TestHttpServer::requestReceived, this,
            [this, path](const HttpRequest& request) {
                if (request.path == path && FromTheBrowser(request) && helper().processId() > 0)
                    ::kill(pid_t(helper().processId()), SIGKILL);
            });
}

void TestBrowserProcess::handOverClosesInTheBrowserProcess() {
    // The page tells the site once its document has loaded; the user closes the window then.
    site_->route("/item.htm",
                 HttpResponse::utf8(QStringLiteral(
                     "<html><body onload=\"fetch('/loaded')\"><p class=x>安全验证</p></body>"
                     "</html>")));
    site_->route("/loaded", HttpResponse::utf8(QString()));
    helper().setIdleSpell(std::chrono::milliseconds(1));
    qint64 pidWhileOpen = 0;
    connect(site_.get(), &TestHttpServer::requestReceived, this, [&](const HttpRequest& request) {
        if (request.path != "/loaded")
            return;
        pidWhileOpen = helper().processId();
        helper().closeLogin();
    });
    session_->state.LoginWindowOpenCount = 2;

    const QString captured = BrowserCheck(*session_, url("/item.htm"));

    const SharedState& state = session_->state;
    QCOMPARE(state.LoginDoneMarker, QString(LoginDoneValue));
    QVERIFY2(captured.contains(QStringLiteral("<p class=\"x\">安全验证</p>")),
             qPrintable(captured));
    QCOMPARE(state.CapturedPageHtml, captured);
    QCOMPARE(state.LoginWindowOpenCount, 3); // counted in the browser process, kept here
    // The idle spell waited for the window however short it was; it runs from the close.
    QVERIFY(Alive(pidWhileOpen));
    QSignalSpy ended(&helper(), &BrowserHelper::ended);
    QVERIFY(ended.wait(10000));
    QTRY_VERIFY(!Alive(pidWhileOpen));
    QCOMPARE(helper().processId(), 0);
}

void TestBrowserProcess::loginWindowWithoutTargetOpensTheProgramsLoginPage() {
    // "登录淘宝": no hand-over, so the login page of this program's configuration.
    site_->route("/login", HttpResponse::utf8(QStringLiteral("<html>登录</html>")));
    (*config_)->LoginPageAddress = url("/login");
    QSignalSpy closed(&session_->events, &SessionEvents::loginWindowClosed);
    connect(site_.get(), &TestHttpServer::requestReceived, this, [this](const HttpRequest& r) {
        if (r.path == "/login" && FromTheBrowser(r))
            helper().closeLogin();
    });

    QVERIFY(session_->showLoginWindow());

    QVERIFY(closed.wait(20000));
    QCOMPARE(site_->requests("/login").size(), 1);
    QCOMPARE(session_->state.LoginWindowOpenCount, 2); // from 1, as every run begins
}

void TestBrowserProcess::followAndRenderedReadRunInTheBrowserProcess() {
    site_->route("/short", HttpResponse::redirect(url("/target").toUtf8()));
    site_->route("/target", HttpResponse::utf8(QStringLiteral("<html>target</html>")));
    site_->route("/scripted",
                 HttpResponse::utf8(QStringLiteral(
                     "<html><body><script>setTimeout(function () {"
                     "document.body.innerHTML = '<b id=cat>50010850</b>'; }, 500)</script>"
                     "</body></html>")));

    QCOMPARE(session_->followInHiddenBrowser(url("/short")), url("/target"));
    const qint64 pid = helper().processId();
    QVERIFY(Alive(pid));

    // The id is in the script's own text from the start: only the element counts.
    const QString written = QStringLiteral("<b id=\"cat\">50010850</b>");
    int readings = 0;
    const QString markup = session_->renderInHiddenBrowser(url("/scripted"), [&](const QString& m) {
        ++readings;
        return m.contains(written);
    });
    QVERIFY2(markup.contains(written), qPrintable(markup));
    QVERIFY(readings >= 2);              // read before the script wrote, and again after
    QCOMPARE(helper().processId(), pid); // one process for both
}

void TestBrowserProcess::needDuringTheStartWaitsForTheSameProcess() {
    site_->route("/a", HttpResponse::utf8(QStringLiteral("<html>a</html>")));
    site_->route("/b", HttpResponse::utf8(QStringLiteral("<html>b</html>")));
    QSignalSpy ended(&helper(), &BrowserHelper::ended);
    // Comes while the first follow waits for the process to connect.
    QString second;
    QTimer::singleShot(0, this, [&] { second = session_->followInHiddenBrowser(url("/b")); });

    const QString first = session_->followInHiddenBrowser(url("/a"));

    QCOMPARE(second, url("/b"));
    QCOMPARE(first, url("/a"));
    QCOMPARE(ended.size(), 0);
    QVERIFY(Alive(helper().processId()));
}

void TestBrowserProcess::loginWindowDuringARenderedReadLeavesTheReadItsAnswers() {
    site_->route("/scripted", HttpResponse::utf8(QStringLiteral(
                                  "<html><body><script>setTimeout(function () {"
                                  "document.body.innerHTML = '<b>50010850</b>'; }, 300)</script>"
                                  "</body></html>")));
    site_->route("/login", HttpResponse::utf8(QStringLiteral("<html>登录</html>")));
    (*config_)->LoginPageAddress = url("/login");
    // "登录淘宝", pressed while the read waits.
    bool shown = false;
    connect(site_.get(), &TestHttpServer::requestReceived, this, [&](const HttpRequest& r) {
        if (r.path == "/scripted")
            QTimer::singleShot(0, this, [&] { shown = session_->showLoginWindow(); });
    });
    const QDateTime start = session_->clock.now();

    const QString markup = session_->renderInHiddenBrowser(
        url("/scripted"), [](const QString& m) { return m.contains(QStringLiteral("50010850")); });

    QVERIFY(shown);
    QVERIFY2(markup.contains(QStringLiteral("<b>50010850</b>")), qPrintable(markup));
    QVERIFY(start.secsTo(session_->clock.now()) < 15); // found, not ended by its limit
    QSignalSpy closed(&session_->events, &SessionEvents::loginWindowClosed);
    helper().closeLogin();
    QVERIFY(closed.wait(10000));
}

void TestBrowserProcess::cookiesGoBothWaysAndOutliveTheProcess() {
    HttpResponse setByProgram = HttpResponse::utf8(QString());
    setByProgram.headers.append({"Set-Cookie", QByteArray("fromProgram=1; Path=/")});
    site_->route("/set", setByProgram);
    HttpResponse setLater = HttpResponse::utf8(QString());
    setLater.headers.append({"Set-Cookie", QByteArray("later=3; Path=/")});
    site_->route("/set-later", setLater);
    // The page shows the cookies it sees and sets one of its own.
    site_->route("/cookies", HttpResponse::utf8(QStringLiteral(
                                 "<html><body><script>document.cookie = 'fromPage=2; path=/';"
                                 "document.body.textContent = '[' + document.cookie + ']';"
                                 "</script></body></html>")));
    site_->route("/check", HttpResponse::utf8(QString()));
    const auto seenByThePage = [this](const QStringList& cookies) {
        const QString markup =
            session_->renderInHiddenBrowser(url("/cookies"), [&cookies](const QString& m) {
                for (const QString& cookie : cookies) {
                    if (!m.contains(cookie))
                        return false;
                }
                return true;
            });
        for (const QString& cookie : cookies) {
            if (!markup.contains(cookie))
                return markup;
        }
        return QString();
    };

    // Received before the process existed, and while it runs.
    programGet("/set");
    QCOMPARE(seenByThePage({QStringLiteral("fromProgram=1")}), QString());
    const qint64 first = helper().processId();
    programGet("/set-later");
    QCOMPARE(seenByThePage({QStringLiteral("later=3")}), QString());

    // The page's cookie goes with the program's next request.
    const auto held = [this] {
        const QList<QNetworkCookie> cookies = session_->cookieJar->cookies();
        return std::any_of(cookies.begin(), cookies.end(), [](const QNetworkCookie& cookie) {
            return cookie.name() == "fromPage" && cookie.value() == "2";
        });
    };
    QTRY_VERIFY(held());
    programGet("/check");
    QVERIFY2(site_->requests("/check").value(0).header("Cookie").contains("fromPage=2"),
             site_->requests("/check").value(0).header("Cookie").constData());

    // A new process starts with every cookie of the run.
    helper().end();
    QVERIFY(!Alive(first));
    QCOMPARE(seenByThePage({QStringLiteral("fromProgram=1"), QStringLiteral("later=3"),
                            QStringLiteral("fromPage=2")}),
             QString());
    QVERIFY(helper().processId() != first);
}

void TestBrowserProcess::browserThatCannotStartFailsAsWithoutOne() {
    site_->route("/page", HttpResponse::utf8(QStringLiteral("<html>page</html>")));
    helper().setProgram(QStringLiteral("/nonexistent/limu-browser"));
    MessageRecorder messages;
    messages.start();

    QCOMPARE(session_->followInHiddenBrowser(url("/page")), QString());
    QCOMPARE(session_->renderInHiddenBrowser(url("/page"), [](const QString&) { return true; }),
             QString());
    QVERIFY(!session_->showLoginWindow());

    QCOMPARE(messages.texts, QStringList(QStringLiteral("内置浏览器未能启动，无法打开登录窗口。")));
    // Later hand-overs are refused at once, as in a build without the browser.
    QCOMPARE(session_->state.LoginWindowOpenCount, NoMorePopUpsCount);
    QCOMPARE(BrowserCheck(*session_, url("/page")), QString());
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY(site_->requests().isEmpty());
}

void TestBrowserProcess::otherPeersAndMalformedRecordsAreRefused() {
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        QSKIP("python3 runs the misbehaving browser process");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString report = dir.filePath(QStringLiteral("other-peer"));
    qputenv("LIMU_FAKE_BROWSER_REPORT", QFile::encodeName(report));
    helper().setProgram(QStringLiteral(LIMU_FAKE_BROWSER));
    QSignalSpy ended(&helper(), &BrowserHelper::ended);
    const QDateTime start = session_->clock.now();

    // Its answer is no record: the process is ended, and the follow with it.
    QCOMPARE(session_->followInHiddenBrowser(url("/page")), url("/page"));

    QVERIFY(start.secsTo(session_->clock.now()) < 60);
    QVERIFY(ended.size() == 1 || ended.wait(10000));
    QFile other(report);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("dropped")); // another process, refused
    qunsetenv("LIMU_FAKE_BROWSER_REPORT");
}

void TestBrowserProcess::deadProcessEndsEveryWait_data() {
    QTest::addColumn<QString>("waiting");
    QTest::newRow("follow") << QStringLiteral("follow");
    QTest::newRow("rendered read") << QStringLiteral("render");
    QTest::newRow("hand-over") << QStringLiteral("hand-over");
}

void TestBrowserProcess::deadProcessEndsEveryWait() {
    QFETCH(QString, waiting);
    site_->route("/never", HttpResponse::never());
    site_->route("/page", HttpResponse::utf8(QStringLiteral("<html>page</html>")));
    killWhenTheBrowserAsksFor("/never");
    const QDateTime start = session_->clock.now();

    if (waiting == QLatin1String("follow")) {
        QCOMPARE(session_->followInHiddenBrowser(url("/never")), url("/never"));
    } else if (waiting == QLatin1String("render")) {
        QCOMPARE(
            session_->renderInHiddenBrowser(url("/never"), [](const QString&) { return false; }),
            QString());
    } else {
        QCOMPARE(BrowserCheck(*session_, url("/never")), QString());
        QCOMPARE(session_->state.LoginDoneMarker, QString(LoginDoneValue));
        QCOMPARE(session_->state.CapturedPageHtml, QString());
    }
    // Ended by the death, long before any limit of the clock (15 s the shortest).
    QVERIFY(start.secsTo(session_->clock.now()) < 15);
    QTRY_COMPARE(helper().processId(), 0);

    // The next need starts another process.
    QCOMPARE(session_->followInHiddenBrowser(url("/page")), url("/page"));
    QVERIFY(Alive(helper().processId()));
}

LIMU_WIDGETS_TEST_MAIN(TestBrowserProcess)

#include "test_browser_process.moc"
