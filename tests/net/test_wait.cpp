/*
 * Checks how Wait measures its limit against a Clock and what until() reports. Tests that set the
 * clock do so before building the Wait, because the limit counts from the reading at construction;
 * a later setNow then plays the passing of time. The table test asks limitPassed() directly, while
 * the others block in until() and tell a condition that came true (Done) from a limit that ran out
 * (TimedOut).
 */
#include "base/clock.h"
#include "net/wait.h"
#include "tests/support/clock_reading.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace limu;
using limu::test::At;
using namespace std::chrono_literals;

// Lets the limit column travel through QVariant, which addColumn and QFETCH rely on.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class TestWait : public QObject {
    Q_OBJECT
private slots:
    void limitIsElapsedTimeFromTheStart_data();
    void limitIsElapsedTimeFromTheStart();
    void limitEndsTheWaitOnTime();
    void clockTurnedBackEndsTheWait();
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
    Clock clock;
    clock.setNow(start);
    Wait wait(clock, limit);
    clock.setNow(reading);
    QCOMPARE(wait.limitPassed(), passed);
}

void TestWait::limitEndsTheWaitOnTime() {
    // Moved to 300 ms before the end of a one-minute limit begun in a minute's last second:
    // the wait goes on through the next minute and ends once the whole minute has passed.
    Clock clock;
    clock.setNow(At(12, 0, 59, 700));
    Wait wait(clock, 1min);
    clock.setNow(At(12, 1, 59, 400));
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(wait.until([] { return false; }), WaitResult::TimedOut);
    // About 300 ms remain; the lower bound allows 50 ms of timer slack, the upper one over a
    // second for a slow machine.
    QVERIFY2(elapsed.elapsed() >= 250 && elapsed.elapsed() < 1500,
             qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(clock.now() >= At(12, 1, 59, 700));
}

void TestWait::clockTurnedBackEndsTheWait() {
    // A wall clock corrected back an hour: a one-minute limit must not become one of 61
    // minutes.
    Clock clock;
    clock.setNow(At(12, 0, 30));
    Wait wait(clock, 1min);
    // Fires while until() is already blocking, so the jump happens in the middle of the wait.
    QTimer::singleShot(20, this, [&clock] { clock.setNow(At(11, 0, 30)); });
    // Ends the test's wait should the limit never pass.
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    // Connected before wakeOn because Qt runs slots in connection order: the flag is set before
    // the wait is woken to look at it. The result is then Done, and the comparison fails instead
    // of hanging.
    connect(&guard, &QTimer::timeout, this, [&gaveUp] { gaveUp = true; });
    wait.wakeOn(&guard, &QTimer::timeout);
    guard.start(3000);
    QCOMPARE(wait.until([&gaveUp] { return gaveUp; }), WaitResult::TimedOut);
}

void TestWait::wakesOnSignalBeforeTheLimit() {
    Clock clock;
    QTimer trigger;
    bool fired = false;
    trigger.setSingleShot(true);
    connect(&trigger, &QTimer::timeout, this, [&] { fired = true; });
    Wait wait(clock, 5s);
    wait.wakeOn(&trigger, &QTimer::timeout);
    trigger.start(50);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(wait.until([&] { return fired; }), WaitResult::Done);
    // Far below the 5 s limit, so a wait that noticed the flag only at its limit would fail here.
    QVERIFY(elapsed.elapsed() < 1000);
}

void TestWait::conditionTrueAtStartNeverWaits() {
    Clock clock;
    Wait wait(clock, 1min);
    QCOMPARE(wait.until([] { return true; }), WaitResult::Done);
}

QTEST_GUILESS_MAIN(TestWait)
#include "test_wait.moc"
