// Today's login wall, named by the rules' further blocked-page markers: the real login window
// opens on the item, the user logs in there, and the page it leads back to is read; the login's
// cookies then carry the rest of the run.
#include "base/session.h"
#include "limu/config.h"
#include "login/in_process_browser.h"
#include "login/login_window.h"
#include "login/web_browser.h"
#include "query/path_reason.h"
#include "query/query_category.h"
#include "report/submit_category_report.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/login_windows.h"
#include "tests/support/program_windows.h"
#include "tests/support/scoped_config.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

const QByteArray LoginCookie = "session_token=logged-in";

bool FromTheBrowser(const HttpRequest& request) {
    return request.header("User-Agent").contains("QtWebEngine");
}

// The user in the login window: sends the login form once the login page is there, and closes
// the window once the login has led back to the item page. Gives up after 20 s, so that a
// fault ends the hand-over instead of leaving it waiting.
class LoginUser : public QObject {
public:
    LoginUser() {
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(50);
        QTimer::singleShot(20000, this, [this] {
            tick_.stop();
            for (LoginWindow* window : OpenLoginWindows())
                window->close();
        });
    }

    bool loggedIn = false;
    QString closedOn; // where the window was when the user closed it

private:
    void step() {
        for (LoginWindow* window : OpenLoginWindows()) {
            WebBrowser& browser = window->browser();
            if (browser.readyState() != WebBrowser::Complete)
                continue;
            const QString path = QUrl(browser.location()).path();
            if (path == QLatin1String("/member/login.jhtml") && !loggedIn) {
                loggedIn = true;
                window->findChild<QWebEngineView*>()->page()->runJavaScript(
                    QStringLiteral("document.getElementById('login').submit()"));
            } else if (path == QLatin1String("/item.htm") && loggedIn) {
                closedOn = browser.location();
                window->close();
            }
        }
    }

    QTimer tick_;
};

} // namespace

class TestLoginWall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wallGoesToTheLoginWindowWhenTheRulesSaySo_data();
    void wallGoesToTheLoginWindowWhenTheRulesSaySo();
    void reportHandsTheWallOverOnceItsRulesAreIn();

private:
    void setRules(const QString& slot29, int markerSlot);
    QString item() const { return market_.url(QStringLiteral("/item.htm?id=7001")); }
    QList<HttpRequest> programsItemRequests() const;

    TestHttpServer market_;
    DataServerFixture data_;
    std::unique_ptr<Session> session_;
    ScopedConfig config_;
};

void TestLoginWall::initTestCase() {
    // The item pages and the data server are both on 127.0.0.1 and both count as marketplace
    // addresses here: only the item pages may be judged by the further markers.
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    QVERIFY(market_.listen());
    QVERIFY(data_.listen());
    config::Active().ReportBase = data_.base();

    market_.route("/item.htm", [this](const HttpRequest& request) {
        if (request.header("Cookie").contains(LoginCookie))
            return HttpResponse::gbk(
                DesktopItemPage(QStringLiteral("50010850"), QStringLiteral("碎花连衣裙")));
        return HttpResponse::gbk(LoginWallPage(market_.url(QStringLiteral("/member/login.jhtml"))));
    });
    market_.route("/member/login.jhtml",
                  HttpResponse::utf8(QStringLiteral(
                      "<html><body><form id=\"login\" action=\"/member/login.do\">"
                      "<input type=\"hidden\" name=\"redirectURL\" id=\"back\"></form><script>"
                      "document.getElementById('back').value = new URLSearchParams("
                      "location.search).get('redirectURL');</script></body></html>")));
    market_.route("/member/login.do", [](const HttpRequest& request) {
        const QString back = QUrlQuery(QString::fromUtf8(request.query))
                                 .queryItemValue(QStringLiteral("redirectURL"), QUrl::FullyDecoded);
        HttpResponse response = HttpResponse::redirect(back.toUtf8());
        response.headers.append({"Set-Cookie", LoginCookie + "; Path=/; HttpOnly"});
        return response;
    });

    data_.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装/女士精品^")}});
    data_.leafParts[0] =
        LeafPartText({{QStringLiteral("50010850"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    for (int part = 1; part < table_format::LeafTablePartCount; ++part)
        data_.leafParts[part] = LeafPartText({});
}

void TestLoginWall::init() {
    // A fresh session each time: no cookie of an earlier login.
    session_ = std::make_unique<Session>();
    session_->state.PrimaryServerBase = data_.base();
    session_->state.FallbackServerBase = data_.base();
    InstallInProcessLoginWindow(*session_);
    market_.clearLog();
    data_.server.clearLog();
}

void TestLoginWall::cleanup() {
    for (LoginWindow* window : OpenLoginWindows()) {
        QPointer<LoginWindow> guarded(window);
        window->close();
        QTRY_VERIFY(guarded.isNull());
    }
    session_.reset();
}

// The fixture rules without a category page, slot 29, the wall's marker in markerSlot, and in
// slot 31 a marker that every table answer holds.
void TestLoginWall::setRules(const QString& slot29, int markerSlot) {
    QMap<int, QString> rules = FixtureRules(QString());
    rules.insert(29, slot29);
    rules.insert(31, QStringLiteral("splm2"));
    rules.insert(markerSlot, QStringLiteral("login_jump"));
    data_.rules = RuleBody(rules);
}

QList<HttpRequest> TestLoginWall::programsItemRequests() const {
    QList<HttpRequest> program;
    const QList<HttpRequest> all = market_.requests("/item.htm");
    for (const HttpRequest& request : all) {
        if (!FromTheBrowser(request))
            program.append(request);
    }
    return program;
}

void TestLoginWall::wallGoesToTheLoginWindowWhenTheRulesSaySo_data() {
    QTest::addColumn<QString>("slot29");
    QTest::addColumn<int>("markerSlot");
    QTest::addColumn<int>("openCount");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<int>("fetches"); // the program's own requests for the item page
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("reason");
    QTest::newRow("ext1, the wall's marker in slot 30: login, then the page")
        << QStringLiteral("ext1") << 30 << 1 << true << 1 << QStringLiteral("碎花连衣裙")
        << QStringLiteral("女装/女士精品==>连衣裙") << int(PathReason::Found);
    QTest::newRow("ext1, marker in slot 34, hand-overs refused")
        << QStringLiteral("ext1") << 34 << LoginOpenCountLimit << false << 2 << QString()
        << QString() << int(PathReason::NeedsLogin);
    QTest::newRow("no extensions: the wall read as a page")
        << QString() << 30 << 1 << false << 1 << QStringLiteral("页面跳转中") << QString()
        << int(PathReason::NoCategoryInPage);
    QTest::newRow("ext2: the slots mean nothing")
        << QStringLiteral("ext2") << 30 << 1 << false << 1 << QStringLiteral("页面跳转中")
        << QString() << int(PathReason::NoCategoryInPage);
}

void TestLoginWall::wallGoesToTheLoginWindowWhenTheRulesSaySo() {
    QFETCH(QString, slot29);
    QFETCH(int, markerSlot);
    QFETCH(int, openCount);
    QFETCH(bool, handedOver);
    QFETCH(int, fetches);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(int, reason);
    setRules(slot29, markerSlot);
    session_->state.LoginWindowOpenCount = openCount;
    LoginUser user;

    const QueryResult result = QueryCategory(*session_, item());

    QCOMPARE(result.title, title);
    QCOMPARE(result.path, path);
    QCOMPARE(int(result.reason), reason);
    // One opening, for the item: the table answers hold a marker too, and are not judged by it.
    QCOMPARE(session_->state.LoginWindowOpenCount, openCount + (handedOver ? 1 : 0));
    QCOMPARE(user.loggedIn, handedOver);
    QCOMPARE(programsItemRequests().size(), fetches);
    if (!handedOver)
        return;
    QCOMPARE(session_->state.LoginTargetAddress, item());
    // The window opened the item itself, met the wall there, and came back to it logged in.
    const QList<HttpRequest> browser = market_.requests("/item.htm");
    QCOMPARE(browser.size(), 3);
    QVERIFY(FromTheBrowser(browser[1]) && !browser[1].header("Cookie").contains(LoginCookie));
    QVERIFY(FromTheBrowser(browser[2]) && browser[2].header("Cookie").contains(LoginCookie));
    QCOMPARE(user.closedOn, item());

    // The next query of the run carries the login's cookie: no wall, no window.
    market_.clearLog();
    const QueryResult again = QueryCategory(*session_, item());
    QCOMPARE(again.path, path);
    QCOMPARE(session_->state.LoginWindowOpenCount, openCount + 1);
    QCOMPARE(market_.requests("/item.htm").size(), 1);
    QVERIFY(market_.requests("/item.htm").first().header("Cookie").contains(LoginCookie));
}

void TestLoginWall::reportHandsTheWallOverOnceItsRulesAreIn() {
    // The report reads the page before its rules: the wall is handed over once they are in,
    // without a second request for it.
    setRules(QStringLiteral("ext1"), 30);
    data_.reportAnswer = QStringLiteral("提交成功");
    LoginUser user;

    const ReportResult result = SubmitCategoryReport(*session_, item(), ReportKind::WrongCategory);

    QCOMPARE(result.message, QStringLiteral("提交网址成功！"));
    QVERIFY(user.loggedIn);
    QCOMPARE(user.closedOn, item());
    QCOMPARE(programsItemRequests().size(), 1);
    const QList<HttpRequest> reports = data_.server.requests("/errlm.asp");
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().query, QByteArray("id=7001&lmid=50010850&ws=s&f=2"));
}

LIMU_BROWSER_TEST_MAIN(TestLoginWall)
#include "test_login_wall.moc"
