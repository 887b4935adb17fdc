// A rendered read waiting for a page's scripts gives up as soon as the program is told to end.
// Its own executable: the ending is remembered for the rest of the process.
#include "base/session.h"
#include "login/render_address.h"
#include "login/web_browser.h"
#include "net/wait.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace limu;
using namespace limu::test;

class TestRenderWhenEnding : public QObject {
    Q_OBJECT
private slots:
    void endingProgramEndsTheRenderedRead();
};

void TestRenderWhenEnding::endingProgramEndsTheRenderedRead() {
    Session session;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route("/item.htm", HttpResponse::gbk(ScriptedItemPage(QStringLiteral("宝贝"),
                                                                 QStringLiteral("1"), -1)));
    connect(&server, &TestHttpServer::requestReceived, this,
            [] { QTimer::singleShot(300, [] { QCoreApplication::exit(0); }); });
    WebBrowser browser(session);
    QElapsedTimer elapsed;
    elapsed.start();
    RenderAddress(session, browser, server.url(QStringLiteral("/item.htm")),
                  [](const QString&) { return false; });
    QVERIFY2(elapsed.elapsed() < 10000, "the read went on waiting after the program ended");
    QVERIFY(ProgramEnding());
    QCOMPARE(server.count("/item.htm"), 1);
}

LIMU_BROWSER_TEST_MAIN(TestRenderWhenEnding)
#include "test_render_when_ending.moc"
