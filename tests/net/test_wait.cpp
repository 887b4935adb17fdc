#include "base/clock.h"
#include "net/wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace limu;

class TestWait : public QObject {
    Q_OBJECT
private slots:
    void unitCountTruncates_data();
    void unitCountTruncates();
    void minuteLimitEndsAtTheNextBoundary();
    void clockTurnedBackEndsTheWait();
    void wakesOnSignalBeforeTheLimit();
    void conditionTrueAtStartNeverWaits();
};

void TestWait::unitCountTruncates_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("units");
    QTest::newRow("minute boundary after one second") << "12:00:59.000"
                                                      << "12:01:00.000" << 1 << qint64(1);
    QTest::newRow("same minute, 59 s later") << "12:00:00.000"
                                             << "12:00:59.999" << 1 << qint64(0);
    QTest::newRow("seconds count boundaries") << "12:00:00.900"
                                              << "12:00:05.100" << 0 << qint64(5);
}

void TestWait::unitCountTruncates() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, unit);
    QFETCH(qint64, units);
    const QDate day(2026, 12, 22);
    const auto u = unit == 0 ? ClockUnit::Second : ClockUnit::Minute;
    const QDateTime a(day, QTime::fromString(from, QStringLiteral("hh:mm:ss.zzz")));
    const QDateTime b(day, QTime::fromString(to, QStringLiteral("hh:mm:ss.zzz")));
    QCOMPARE(UnitCount(b, u) - UnitCount(a, u), units);
}

void TestWait::minuteLimitEndsAtTheNextBoundary() {
    Clock clock;
    clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(12, 0, 59, 700)));
    Wait wait(clock, ClockUnit::Minute, 1);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(wait.until([] { return false; }), WaitResult::TimedOut);
    QVERIFY2(elapsed.elapsed() >= 250 && elapsed.elapsed() < 1500,
             qPrintable(QString::number(elapsed.elapsed())));
}

void TestWait::clockTurnedBackEndsTheWait() {
    // Summer time ending turns the wall clock back an hour: a one-minute limit must not become
    // one of 61 minutes.
    Clock clock;
    clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(12, 0, 30)));
    Wait wait(clock, ClockUnit::Minute, 1);
    QTimer::singleShot(
        20, this, [&clock] { clock.setNow(QDateTime(QDate(2026, 12, 22), QTime(11, 0, 30))); });
    // Ends the test's wait should the limit never pass.
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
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
    Wait wait(clock, ClockUnit::Second, 5);
    wait.wakeOn(&trigger, &QTimer::timeout);
    trigger.start(50);
    QElapsedTimer elapsed;
    elapsed.start();
    QCOMPARE(wait.until([&] { return fired; }), WaitResult::Done);
    QVERIFY(elapsed.elapsed() < 1000);
}

void TestWait::conditionTrueAtStartNeverWaits() {
    Clock clock;
    Wait wait(clock, ClockUnit::Minute, 1);
    QCOMPARE(wait.until([] { return true; }), WaitResult::Done);
}

QTEST_GUILESS_MAIN(TestWait)
#include "test_wait.moc"
