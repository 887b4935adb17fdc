// A fetch waiting when the program is told to end gives up at once. Its own executable: the
// ending is remembered for the rest of the process.
#include "base/session.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "net/wait.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/test_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace limu;
using namespace limu::test;

class TestFetchWhenEnding : public QObject {
    Q_OBJECT
private slots:
    void endingProgramAbandonsTheFetchWithoutResend();
    void endedProgramOpensNoLoginWindow();
};

void TestFetchWhenEnding::endingProgramAbandonsTheFetchWithoutResend() {
    Session session;
    TestHttpServer server;
    QVERIFY(server.listen());
    server.route("/slow", HttpResponse::never());
    connect(&server, &TestHttpServer::requestReceived, this, [] { QCoreApplication::exit(0); });
    QString address = server.url(QStringLiteral("/slow"));
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(FetchPage(session, address, WaitMode::OneMinute).text, QString());
    QVERIFY2(elapsed.elapsed() < 5000, "the fetch went on waiting after the program ended");
    QCOMPARE(server.count("/slow"), 1);
}

void TestFetchWhenEnding::endedProgramOpensNoLoginWindow() {
    // A blocked item page met as the program ends must not bring up a new window.
    Session session;
    if (!ProgramEnding()) { // run alone: end the program here
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        Wait(session.clock, std::chrono::minutes(1)).until([] { return false; });
    }
    QVERIFY(ProgramEnding());
    FakeLoginWindow window(session);
    window.closeAfterMs = -1;
    QCOMPARE(BrowserCheck(session, QStringLiteral("https://item.taobao.com/item.htm?id=1")),
             QString());
    QCOMPARE(window.shows, 0);
    QCOMPARE(session.state.LoginWindowOpenCount, 1);
}

QTEST_GUILESS_MAIN(TestFetchWhenEnding)
#include "test_fetch_when_ending.moc"
