#include "base/clock.h"
#include "net/wait.h"
#include "tests/support/clock_reading.h"

#include <QTest>
#include <QTimer>

using namespace limu;
using limu::test::At;
using namespace std::chrono_literals;

// Lets the limit column travel through QVariant, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

// Gives the signs of life that a wait counts.
class Peer : public QObject {
    Q_OBJECT
signals:
    void spoke();
};

} // namespace

class TestWait : public QObject {
    Q_OBJECT
private slots:
    void limitIsElapsedTimeFromTheStart_data();
    void limitIsElapsedTimeFromTheStart();
    void limitEndsTheWaitOnTime();
    void clockTurnedBackEndsTheWait();
    void silenceLimitCountsFromTheLastSignOfLife();
    void wakesOnSignalBeforeTheLimit();
    void conditionTrueAtStartNeverWaits();
};

void TestWait::limitIsElapsedTimeFromTheStart_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("reading");
    QTest::addColumn<std::chrono::milliseconds>("limit");
    QTest::addColumn<bool>("passed");
    // Only 1.5 s have gone by although the minute has changed, so counting minute changes instead
    // of elapsed time would fail this row.
    QTest::newRow("begun in a minute's last second, at the next minute")
        << At(12, 0, 59) << At(12, 1, 0, 500) << std::chrono::milliseconds(1min) << false;
    QTest::newRow("begun in a minute's last second, 59.9 s on")
        << At(12, 0, 59) << At(12, 1, 58, 900) << std::chrono::milliseconds(1min) << false;
    // The limit is inclusive: exactly 60 s after the start counts as passed.
    QTest::newRow("a whole minute on")
        << At(12, 0, 59) << At(12, 1, 59) << std::chrono::milliseconds(1min) << true;
    QTest::newRow("five seconds: 4.9 s on")
        << At(12, 0, 0, 900) << At(12, 0, 5, 800) << std::chrono::milliseconds(5s) << false;
    QTest::newRow("five seconds: 5 s on")
        << At(12, 0, 0, 900) << At(12, 0, 5, 900) << std::chrono::milliseconds(5s) << true;
    QTest::newRow("thirty minutes: 29 min 59 s on")
        << At(12, 0, 59) << At(12, 30, 58) << std::chrono::milliseconds(30min) << false;
    QTest::newRow("thirty minutes on")
        << At(12, 0, 59) << At(12, 30, 59) << std::chrono::milliseconds(30min) << true;
    // A backward step is measured by its size: 30 s back stays within the minute, while 60 s back,
    // in the next row, ends it.
    QTest::newRow("clock turned back by less than the limit")
        << At(12, 0, 30) << At(12, 0, 0) << std::chrono::milliseconds(1min) << false;
    QTest::newRow("clock turned back by the limit")
        << At(12, 0, 30) << At(11, 59, 30) << std::chrono::milliseconds(1min) << true;
}

void TestWait::limitIsElapsedTimeFromTheStart() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, reading);
    QFETCH(std::chrono::milliseconds, limit);
    QFETCH(bool, passed);
    // Standing still, the clock reads exactly what the row says: a row on the limit is on it.
    Clock clock;
    clock.standStill();
    clock.setNow(start);
    Wait wait(clock, limit);
    clock.setNow(reading);
    QCOMPARE(wait.limitPassed(), passed);
}

void TestWait::limitEndsTheWaitOnTime() {
    // Moved to 300 ms before the end of a one-minute limit begun in a minute's last second, the
    // clock runs on by itself: the wait's own timer ends it once the whole minute has passed,
    // not at the next minute and not a further minute on.
    Clock clock;
    clock.setNow(At(12, 0, 59, 700));
    Wait wait(clock, 1min);
    clock.setNow(At(12, 1, 59, 400));
    QCOMPARE(wait.until([] { return false; }), WaitResult::TimedOut);
    const QDateTime end = clock.now();
    QVERIFY2(end >= At(12, 1, 59, 700) && end < At(12, 2, 29),
             qPrintable(end.toString(QStringLiteral("HH:mm:ss.zzz"))));
}

void TestWait::clockTurnedBackEndsTheWait() {
    // A wall clock corrected back an hour: a one-minute limit must not become one of 61
    // minutes.
    Clock clock;
    clock.standStill();
    clock.setNow(At(12, 0, 30));
    Wait wait(clock, 1min);
    QTimer::singleShot(20, this, [&clock] { clock.setNow(At(11, 0, 30)); });
    // Ends the test's wait should the limit never pass.
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&gaveUp] { gaveUp = true; });
    wait.wakeOn(&guard, &QTimer::timeout);
    guard.start(3000);
    QCOMPARE(wait.until([&gaveUp] { return gaveUp; }), WaitResult::TimedOut);
}

void TestWait::silenceLimitCountsFromTheLastSignOfLife() {
    // The test moves a still clock on in steps of 50 ms; the peer speaks at each of the first 12.
    // Those signs of life hold off a silence limit of 300 ms; it then ends the wait exactly 300 ms
    // after the last (at 900 ms), long before the whole limit of 3 s.
    Clock clock;
    clock.standStill();
    clock.setNow(At(12, 0, 0));
    Wait wait(clock, 3s);
    wait.limitSilence(300ms);
    Peer peer;
    wait.heardOn(&peer, &Peer::spoke);
    int steps = 0;
    QTimer step;
    connect(&step, &QTimer::timeout, this, [&] {
        clock.setNow(clock.now().addMSecs(50));
        if (++steps <= 12)
            emit peer.spoke();
    });
    step.start(5);
    QCOMPARE(wait.until([] { return false; }), WaitResult::TimedOut);
    QCOMPARE(clock.now(), At(12, 0, 0, 900));
}

void TestWait::wakesOnSignalBeforeTheLimit() {
    // The clock stands still and the limit is an hour off, so only the signal can end the wait
    // in time; should it not wake the wait, the guard moves the clock ten seconds later.
    Clock clock;
    clock.standStill();
    clock.setNow(At(12, 0, 0));
    QTimer trigger;
    bool fired = false;
    trigger.setSingleShot(true);
    connect(&trigger, &QTimer::timeout, this, [&] { fired = true; });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&] { clock.setNow(clock.now().addSecs(1)); });
    Wait wait(clock, 1h);
    wait.wakeOn(&trigger, &QTimer::timeout);
    trigger.start(50);
    guard.start(10000);
    QCOMPARE(wait.until([&] { return fired; }), WaitResult::Done);
    QCOMPARE(clock.now(), At(12, 0, 0));
}

void TestWait::conditionTrueAtStartNeverWaits() {
    Clock clock;
    Wait wait(clock, 1min);
    QCOMPARE(wait.until([] { return true; }), WaitResult::Done);
}

QTEST_GUILESS_MAIN(TestWait)
#include "test_wait.moc"
