// The hand-over to the login window, against a stand-in that behaves like the window.
#include "base/session.h"
#include "net/browser_check.h"
#include "tests/support/clock_reading.h"
#include "tests/support/fake_login_window.h"

#include <QTest>
#include <QTimer>

using namespace limu;
using namespace limu::test;

namespace {
const QString Target = QStringLiteral("https://item.taobao.com/item.htm?id=1");
}

class TestBrowserCheck : public QObject {
    Q_OBJECT
private slots:
    void returnsThePageOfThisClose();
    void marketAndMallHostsAreHandedOver_data();
    void marketAndMallHostsAreHandedOver();
    void refusals_data();
    void refusals();
    void counterAllowsNinetyEightWindowsFromItsStart();
    void alreadyOpenWindowIsOnlyRaised();
    void thirtyMinuteLimitReturnsEmpty();
    void noLoginWindowToShowRefusesAtOnce();
};

void TestBrowserCheck::marketAndMallHostsAreHandedOver_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("marketplace item host") << Target;
    QTest::newRow("the marketplace's domain itself") << QStringLiteral("http://taobao.com/x");
    QTest::newRow("mall item host") << QStringLiteral("https://detail.tmall.com/item.htm?id=2");
    QTest::newRow("host name in capitals") << QStringLiteral("https://ITEM.TAOBAO.COM/x");
}

void TestBrowserCheck::marketAndMallHostsAreHandedOver() {
    QFETCH(QString, address);
    Session session;
    FakeLoginWindow window(session);
    QCOMPARE(BrowserCheck(session, address), window.pageFor(address));
    QCOMPARE(window.shows, 1);
}

void TestBrowserCheck::returnsThePageOfThisClose() {
    Session session;
    FakeLoginWindow window(session);
    // Left over from an earlier hand-over: must neither end the wait nor be returned.
    session.state.LoginDoneMarker = QStringLiteral("ieok");
    session.state.CapturedPageHtml = QStringLiteral("old page");

    QCOMPARE(BrowserCheck(session, Target), window.pageFor(Target));
    QCOMPARE(session.state.LoginTargetAddress, Target);
    QCOMPARE(session.state.LoginWindowOpenCount, 2);
    QCOMPARE(window.shows, 1);
}

void TestBrowserCheck::refusals_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("openCount");
    QTest::addColumn<bool>("withWindows");
    QTest::newRow("counter at 99") << Target << 99 << true;
    QTest::newRow("counter after the no-more-pop-ups button") << Target << 100 << true;
    QTest::newRow("scheme Http") << QStringLiteral("Http://item.taobao.com/") << 1 << true;
    QTest::newRow("leading blank") << QStringLiteral(" https://item.taobao.com/") << 1 << true;
    QTest::newRow("http only inside") << QStringLiteral("//item.taobao.com/?u=http") << 1 << true;
    QTest::newRow("empty address") << QString() << 1 << true;
    QTest::newRow("no windows in this session") << Target << 1 << false;
    // Only a host of the marketplace or its mall is handed over, wherever else the domain
    // stands in the address.
    QTest::newRow("domain in the query of a foreign host")
        << QStringLiteral("http://127.0.0.1:8080/item.htm?from=taobao.com&id=1") << 1 << true;
    QTest::newRow("domain in the path of a foreign host")
        << QStringLiteral("https://shop.example.net/item.taobao.com/item.htm?id=1") << 1 << true;
    QTest::newRow("domain before a foreign one")
        << QStringLiteral("https://item.taobao.com.example.net/item.htm?id=1") << 1 << true;
    QTest::newRow("domain as the user name")
        << QStringLiteral("https://taobao.com@127.0.0.1/") << 1 << true;
    QTest::newRow("name ending in the domain")
        << QStringLiteral("https://faketmall.com/item.htm?id=1") << 1 << true;
}

void TestBrowserCheck::refusals() {
    QFETCH(QString, address);
    QFETCH(int, openCount);
    QFETCH(bool, withWindows);
    Session session;
    FakeLoginWindow window(session);
    if (!withWindows)
        session.showLoginWindow = nullptr;
    session.state.LoginWindowOpenCount = openCount;
    session.state.LoginDoneMarker = QStringLiteral("ieok");
    session.state.CapturedPageHtml = QStringLiteral("old page");

    QCOMPARE(BrowserCheck(session, address), QString());
    QCOMPARE(window.shows, 0);
    // A refused hand-over touches nothing.
    QCOMPARE(session.state.LoginDoneMarker, QStringLiteral("ieok"));
    QCOMPARE(session.state.LoginTargetAddress, QString());
    QCOMPARE(session.state.LoginWindowOpenCount, openCount);
}

void TestBrowserCheck::counterAllowsNinetyEightWindowsFromItsStart() {
    Session session;
    FakeLoginWindow window(session);
    window.closeAfterMs = 0;
    int accepted = 0;
    while (accepted < 200 && !BrowserCheck(session, Target).isEmpty())
        ++accepted;
    QCOMPARE(accepted, 98);
    QCOMPARE(session.state.LoginWindowOpenCount, 99);
    QCOMPARE(window.shows, 98);
}

void TestBrowserCheck::alreadyOpenWindowIsOnlyRaised() {
    Session session;
    FakeLoginWindow window(session);
    window.closeAfterMs = -1;
    session.state.LoginTargetAddress = QStringLiteral("https://login.taobao.com/");
    window.show(); // opened by hand before the hand-over
    QCOMPARE(session.state.LoginWindowOpenCount, 2);
    QTimer::singleShot(20, this, [&window] { window.close(); });

    // The window neither counts again nor moves to the new address: its own page comes back.
    QCOMPARE(BrowserCheck(session, Target),
             window.pageFor(QStringLiteral("https://login.taobao.com/")));
    QCOMPARE(session.state.LoginWindowOpenCount, 2);
    QCOMPARE(session.state.LoginTargetAddress, Target);
    QCOMPARE(window.shows, 2);
}

void TestBrowserCheck::thirtyMinuteLimitReturnsEmpty() {
    Session session;
    FakeLoginWindow window(session);
    window.closeAfterMs = -1;
    session.state.CapturedPageHtml = QStringLiteral("page of an earlier hand-over");
    // Begun in a minute's last second; half a second short of 30 minutes on, the wait goes
    // on; at 30 minutes it ends. The window is never closed.
    session.clock.setNow(At(12, 0, 59));
    bool endedEarly = true;
    QTimer::singleShot(20, this, [&] {
        session.clock.setNow(At(12, 30, 58, 500));
        QTimer::singleShot(300, this, [&] {
            endedEarly = false;
            session.clock.setNow(At(12, 30, 59));
        });
    });
    QCOMPARE(BrowserCheck(session, Target), QString());
    QVERIFY2(!endedEarly, "ended before the limit");
    QVERIFY(window.open);
}

void TestBrowserCheck::noLoginWindowToShowRefusesAtOnce() {
    // A build without the embedded browser: the hook tells the user and opens nothing.
    Session session;
    int asked = 0;
    session.showLoginWindow = [&asked] {
        ++asked;
        return false;
    };
    session.state.CapturedPageHtml = QStringLiteral("page of an earlier hand-over");

    // Waiting for a window that never comes would take the test past its time limit.
    QCOMPARE(BrowserCheck(session, Target), QString());
    QCOMPARE(asked, 1);
    QCOMPARE(session.state.LoginTargetAddress, Target);
    QCOMPARE(session.state.LoginWindowOpenCount, 1);
}

QTEST_GUILESS_MAIN(TestBrowserCheck)
#include "test_browser_check.moc"
