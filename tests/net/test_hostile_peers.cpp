// Peers that never answer, trickle, reset, flood, redirect without end or send a huge head:
// every fetch ends in the empty text, holds no more than the body cap, and the program's
// message loop keeps running meanwhile. Broken encodings decode with replacement characters.
#include "base/session.h"
#include "net/fetch_page.h"
#include "net/fetch_page_utf8.h"
#include "net/reply_support.h"
#include "tests/net/hostile_peer.h"
#include "tests/support/clock_reading.h"
#include "tests/support/test_http_server.h"
#include "text/marker_cuts.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

using namespace limu;
using namespace limu::test;

Q_DECLARE_METATYPE(limu::test::HostilePeer::Behaviour)

class TestHostilePeers : public QObject {
    Q_OBJECT
private slots:
    void init();

    void fetchEndsEmptyAndTheLoopRuns_data();
    void fetchEndsEmptyAndTheLoopRuns();
    void endlessBodyIsCutOffAtTheCap();
    void hugeHeaderIsReadAsAnAnswer();
    void brokenEncodingsDecodeWithReplacement_data();
    void brokenEncodingsDecodeWithReplacement();

private:
    std::unique_ptr<Session> session_;
};

void TestHostilePeers::init() {
    session_ = std::make_unique<Session>();
}

void TestHostilePeers::fetchEndsEmptyAndTheLoopRuns_data() {
    QTest::addColumn<HostilePeer::Behaviour>("behaviour");
    QTest::addColumn<int>("requests"); // what the fetch sends: once, or once more on time-out
    QTest::addColumn<bool>("waits");   // whether the fetch lasts until its limits pass
    using B = HostilePeer::Behaviour;
    QTest::newRow("never answers") << B::Silent << 2 << true;
    QTest::newRow("one byte a second") << B::Trickle << 2 << true;
    QTest::newRow("reset in the middle of the body") << B::ResetMidBody << 1 << false;
    QTest::newRow("closed in the middle of the body") << B::CloseMidBody << 1 << false;
    QTest::newRow("redirects to a new address each time") << B::RedirectChain << 1 << false;
}

void TestHostilePeers::fetchEndsEmptyAndTheLoopRuns() {
    QFETCH(HostilePeer::Behaviour, behaviour);
    QFETCH(int, requests);
    QFETCH(bool, waits);
    HostilePeer peer(behaviour);
    QVERIFY(peer.listen());

    // What the program sends is counted by its own replies, each of which finishes once, aborted
    // or not. The peer's count can be higher: when a connection closes under an answer that the
    // network stack had read while still waiting for it, the stack itself sends the request
    // again on a new connection (and ends the torn reply without an error), at random.
    int replies = 0;
    connect(&session_->network, &QNetworkAccessManager::finished, &peer, [&replies] { ++replies; });
    // For a peer that makes the fetch wait, the first wait ends 1.5 seconds after its request
    // arrives, the program's resend's half a second after it arrives: time enough for a trickle
    // to deliver a byte that must not hold the wait open. Requests the stack resends by itself
    // move nothing. A peer that ends the fetch itself has the whole minute: under Wine a chain
    // of fifty redirects can take longer than a second and a half.
    session_->clock.setNow(At(12, 0, 0));
    bool resendSeen = false;
    connect(&peer, &HostilePeer::requestReceived, this, [&](int count) {
        if (!waits)
            return;
        if (count == 1) {
            session_->clock.setNow(At(12, 0, 58, 500));
        } else if (replies == 1 && !resendSeen) {
            resendSeen = true;
            session_->clock.setNow(session_->clock.now().addMSecs(59500));
        }
    });
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(50);

    QString address = peer.url(QStringLiteral("/hop/0"));
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, QString());
    QCOMPARE(replies, requests);
    if (behaviour == HostilePeer::Behaviour::RedirectChain)
        QVERIFY2(peer.requests() > 10 && peer.requests() < 120,
                 qPrintable(QString::number(peer.requests())));
    else
        QVERIFY2(peer.requests() >= requests, qPrintable(QString::number(peer.requests())));
    if (waits) {
        QCOMPARE(peer.requests(), requests);
        // Two seconds of waiting; a wait that blocked the loop would let no tick through.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    }
}

void TestHostilePeers::endlessBodyIsCutOffAtTheCap() {
    HostilePeer peer(HostilePeer::Behaviour::EndlessBody);
    QVERIFY(peer.listen());
    const qint64 peakBefore = PeakResidentBytes();
    // A whole minute before the limit, so a slow machine streaming the cap is not timed out.
    session_->clock.setNow(At(12, 0, 0, 0));
    QString address = peer.url(QStringLiteral("/flood"));
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, QString());
    QCOMPARE(peer.requests(), 1);
    // The client stopped reading soon after the cap: what the peer got out is the cap plus
    // what the socket buffers on both sides held. (Qt's network thread on Windows, under Wine
    // at least, reads on ahead of the cap's checks by as much as the machine's load lets it and
    // closes when it has caught up, now and then only after the test: there only the memory
    // that costs is checked, below.)
#ifndef Q_OS_WIN
    QTRY_VERIFY_WITH_TIMEOUT(peer.peerClosed(), 20000);
    QVERIFY2(peer.bytesSent() < MaxBodyBytes + 32 * 1024 * 1024,
             qPrintable(QString::number(peer.bytesSent())));
#endif
    const qint64 grown = PeakResidentBytes() - peakBefore;
    QVERIFY2(grown < 3 * MaxBodyBytes, qPrintable(QString::number(grown)));
}

void TestHostilePeers::hugeHeaderIsReadAsAnAnswer() {
    // A long head is no failure of the peer: the body after it is the page, as any client
    // would read it, and the head costs no more than its own size.
#ifdef Q_OS_WIN
    QSKIP("Qt for Windows under Wine takes about a minute over a 1 MB head: the fetch's time "
          "limit passes and it sends again");
#endif
    HostilePeer peer(HostilePeer::Behaviour::HugeHeader);
    QVERIFY(peer.listen());
    const qint64 peakBefore = PeakResidentBytes();
    QString address = peer.url(QStringLiteral("/page"));
    QCOMPARE(FetchPage(*session_, address, WaitMode::OneMinute).text, QStringLiteral("hello"));
    QCOMPARE(peer.requests(), 1);
    const qint64 grown = PeakResidentBytes() - peakBefore;
    QVERIFY2(grown < 32 * 1024 * 1024, qPrintable(QString::number(grown)));
}

void TestHostilePeers::brokenEncodingsDecodeWithReplacement_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    const QByteArray head = "<title>";
    const QByteArray tail = "</title>";
    // GBK: lead bytes before bytes that cannot follow them. 0x80 is the euro sign and 0xFF a
    // private-use character in the code page, as on the systems the pages are made for.
    QTest::newRow("GBK, lead bytes without their second byte")
        << false << head + ToGbk(QStringLiteral("淘")) + "\x81<\xA1\x7F" + "\x80\xFF" + tail
        << QStringLiteral("淘\uFFFD<\uFFFD\u007F\u20AC\uF8F5");
    QTest::newRow("UTF-8, stray continuation and cut sequence")
        << true << head + QByteArray("\x80中\xE4\xB8", 6) + "a" + tail
        << QStringLiteral("\uFFFD中\uFFFD\uFFFDa");
    QTest::newRow("UTF-8, encoded surrogate and overlong slash")
        << true << head + "\xED\xA0\x80/\xC0\xAF" + tail
        << QStringLiteral("\uFFFD\uFFFD\uFFFD/\uFFFD\uFFFD");
}

void TestHostilePeers::brokenEncodingsDecodeWithReplacement() {
    QFETCH(bool, utf8);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    HostilePeer peer(HostilePeer::Behaviour::FixedBytes);
    peer.body = bytes;
    QVERIFY(peer.listen());
    QString address = peer.url(QStringLiteral("/page"));
    const QString page = utf8 ? FetchPageUtf8(*session_, address, WaitMode::OneMinute).text
                              : FetchPage(*session_, address, WaitMode::OneMinute).text;
    // The bad bytes cost only their own characters: the markers around them still cut.
    QCOMPARE(ThreeMarkerCut(page, QStringLiteral("<title>"), QString(), QStringLiteral("</title>")),
             title);
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "test_hostile_peers.moc"
