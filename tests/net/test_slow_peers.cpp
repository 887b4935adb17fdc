// Slow but live peers and peers that stop: every fetcher reads a page that comes in small pieces
// spread over most of its limit whole, and gives a peer that stops up at that limit, not before
// and not long after. The peer sends real bytes a few milliseconds apart; the test moves the
// session clock before each piece, so that the fetcher sees the pieces come minutes apart.
#include "base/session.h"
#include "limu/config.h"
#include "net/fetch_page.h"
#include "net/fetch_page_utf8.h"
#include "net/fetch_page_with_cookie.h"
#include "tests/support/clock_reading.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_http_server.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <utility>

using namespace limu;
using namespace limu::test;

namespace {

enum class Fetcher { Page, PageUtf8 };

const QString Title = QStringLiteral("<title>夏季新款韩版修身连衣裙</title>");

QByteArray Encoded(Fetcher fetcher, const QString& text) {
    return fetcher == Fetcher::Page ? ToGbk(text) : text.toUtf8();
}

HttpResponse Page(Fetcher fetcher, const QString& text) {
    return fetcher == Fetcher::Page ? HttpResponse::gbk(text) : HttpResponse::utf8(text);
}

FetchedPage Fetch(Fetcher fetcher, Session& session, const QString& address, WaitMode mode) {
    return fetcher == Fetcher::Page ? FetchPage(session, address, mode)
                                    : FetchPageUtf8(session, address, mode);
}

// Plays the session clock for a peer that sends its body in pieces: piece i of an answer goes
// out `stepMs * (i + 1)` after its request arrived, for the first `movedPieces` pieces of each
// answer; later pieces come in real time only. Each moved piece waits until the client has
// taken in the one before (and the limit below until it has taken in the last), so that the
// client never sees the clock move on past bytes it has not yet read, however slow the machine.
// With a limit to test, once the clock has been moved for the last time (at once when no piece
// moves it) the script moves it to a second before `limitMs` after the request or, for a limit
// on silence, after the last piece it moved; notes whether the fetch still waits then (it is
// this script's timer that runs in its wait, and no new request has come); and moves the clock
// to the limit itself, and on by an hour should the fetch still wait a moment later.
class ClockScript : public QObject {
public:
    enum class From { Request, LastPiece };

    ClockScript(Session& session, TestHttpServer& server, qint64 stepMs, int movedPieces)
        : session_(session)
        , server_(server)
        , stepMs_(stepMs)
        , movedPieces_(movedPieces) {
        connect(&server, &TestHttpServer::requestReceived, this, [this] {
            sentAt.append(session_.clock.now());
            lastMovedTo_ = sentAt.last();
            watchTheReplies();
            if (movedPieces_ == 0)
                approachTheLimit();
        });
        // A client that takes in nothing for seconds gets the next piece anyway, to fail then.
        server.setPieceGate([this](int index) {
            return index == 0 || index >= movedPieces_ || clientTookInThePiece_ ||
                   pieceSent_.hasExpired(GiveUpOnTheClientMs);
        });
        connect(&server, &TestHttpServer::sendingPiece, this,
                [this](const HttpRequest&, int index) {
                    if (index >= movedPieces_)
                        return;
                    clientTookInThePiece_ = false;
                    pieceSent_.start();
                    lastMovedTo_ = sentAt.last().addMSecs(stepMs_ * (index + 1));
                    session_.clock.setNow(lastMovedTo_);
                    if (index < movedPieces_ - 1)
                        return;
                    approachOnceTakenIn_ = true;
                    QTimer::singleShot(GiveUpOnTheClientMs, this, [this] {
                        if (std::exchange(approachOnceTakenIn_, false))
                            approachTheLimit();
                    });
                });
    }

    ~ClockScript() override { server_.setPieceGate({}); }

    void testLimit(qint64 limitMs, From from) {
        limitMs_ = limitMs;
        from_ = from;
    }

    QList<QDateTime> sentAt;         // the clock as each request arrived
    QList<bool> waitingJustBefore;   // per request: the fetch waited on a second before its limit
    QList<QDateTime> limitReachedAt; // per request: the reading the clock was moved to at its limit

private:
    static constexpr qint64 GiveUpOnTheClientMs = 5000;

    // The replies of the session's network access are its children: the script hears when
    // the bytes of a piece have reached the one that asked.
    void watchTheReplies() {
        const auto replies =
            session_.network.findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
        for (QNetworkReply* reply : replies) {
            if (reply->isFinished() || watched_.contains(reply))
                continue;
            watched_.append(reply);
            connect(reply, &QNetworkReply::readyRead, this, [this] {
                clientTookInThePiece_ = true;
                if (std::exchange(approachOnceTakenIn_, false))
                    approachTheLimit();
            });
        }
    }

    void approachTheLimit() {
        if (limitMs_ == 0)
            return;
        const QDateTime limitAt =
            (from_ == From::Request ? sentAt.last() : lastMovedTo_).addMSecs(limitMs_);
        const int requests = server_.total();
        // A second before the limit, then at it.
        QTimer::singleShot(50, this, [this, limitAt, requests] {
            session_.clock.setNow(limitAt.addMSecs(-1000));
            QTimer::singleShot(100, this, [this, limitAt, requests] {
                waitingJustBefore.append(server_.total() == requests);
                limitReachedAt.append(limitAt);
                session_.clock.setNow(limitAt);
                // A fetch that waits on past its limit is ended an hour later, to fail at once.
                QTimer::singleShot(
                    1500, this, [this, limitAt] { session_.clock.setNow(limitAt.addSecs(3600)); });
            });
        });
    }

    Session& session_;
    TestHttpServer& server_;
    qint64 stepMs_;
    int movedPieces_;
    qint64 limitMs_ = 0;
    From from_ = From::Request;
    QDateTime lastMovedTo_;
    QList<QPointer<QNetworkReply>> watched_;
    QElapsedTimer pieceSent_;
    bool clientTookInThePiece_ = false;
    bool approachOnceTakenIn_ = false;
};

} // namespace

Q_DECLARE_METATYPE(Fetcher)
Q_DECLARE_METATYPE(limu::WaitMode)

class TestSlowPeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void pageSpreadOverTheLimitIsReadWhole_data();
    void pageSpreadOverTheLimitIsReadWhole();
    void stoppedPeerIsGivenUpAtTheLimitAndOnceMore_data();
    void stoppedPeerIsGivenUpAtTheLimitAndOnceMore();

    void cookieFetchReadsPausesJustUnderAMinute();
    void cookieFetchGivesUpAMinuteOfSilence_data();
    void cookieFetchGivesUpAMinuteOfSilence();
    void cookieFetchGivesUpATrickleAtThreeMinutes();

private:
    std::unique_ptr<Session> session_;
    std::unique_ptr<TestHttpServer> server_;
    ScopedConfig builtIn_;
};

void TestSlowPeers::initTestCase() {
    // The cookie fetch starts only on the marketplace's and the mall's hosts.
    config::Active().MallDomain = QStringLiteral("127.0.0.1");
}

void TestSlowPeers::init() {
    session_ = std::make_unique<Session>();
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->listen());
    session_->clock.setNow(At(12, 0, 0));
}

void TestSlowPeers::pageSpreadOverTheLimitIsReadWhole_data() {
    QTest::addColumn<Fetcher>("fetcher");
    QTest::addColumn<WaitMode>("mode");
    QTest::addColumn<qint64>("limitMs");
    QTest::newRow("GBK page, one minute") << Fetcher::Page << WaitMode::OneMinute << qint64(60000);
    QTest::newRow("GBK page, five seconds")
        << Fetcher::Page << WaitMode::FiveSeconds << qint64(5000);
    QTest::newRow("UTF-8 page, one minute")
        << Fetcher::PageUtf8 << WaitMode::OneMinute << qint64(60000);
    QTest::newRow("UTF-8 page, five seconds")
        << Fetcher::PageUtf8 << WaitMode::FiveSeconds << qint64(5000);
}

void TestSlowPeers::pageSpreadOverTheLimitIsReadWhole() {
    QFETCH(Fetcher, fetcher);
    QFETCH(WaitMode, mode);
    QFETCH(qint64, limitMs);
    // Five bytes a piece cut the two- and three-byte characters apart; the last piece comes
    // eleven twelfths into the limit (55 s of a minute).
    const QString text = Title + QStringLiteral("宝贝详情");
    const int pieceBytes = 5;
    const int pieces = int((Encoded(fetcher, text).size() + pieceBytes - 1) / pieceBytes);
    server_->route("/slow", HttpResponse::inPieces(Page(fetcher, text), pieceBytes));
    ClockScript script(*session_, *server_, limitMs * 11 / 12 / pieces, pieces);

    const FetchedPage got = Fetch(fetcher, *session_, server_->url(QStringLiteral("/slow")), mode);
    QCOMPARE(got.text, text);
    QCOMPARE(got.outcome, FetchOutcome::Answered);
    QCOMPARE(server_->count("/slow"), 1);
    QVERIFY(script.sentAt.value(0).msecsTo(session_->clock.now()) >= limitMs * 11 / 12 - 100);
}

void TestSlowPeers::stoppedPeerIsGivenUpAtTheLimitAndOnceMore_data() {
    pageSpreadOverTheLimitIsReadWhole_data();
}

void TestSlowPeers::stoppedPeerIsGivenUpAtTheLimitAndOnceMore() {
    QFETCH(Fetcher, fetcher);
    QFETCH(WaitMode, mode);
    QFETCH(qint64, limitMs);
    // Three pieces half way into the limit, then nothing: the limit counts from the request,
    // bytes or no bytes, and the request is sent once more when it passes.
    const int pieceBytes = 5;
    server_->route("/stops",
                   HttpResponse::inPieces(
                       HttpResponse::stalled(Encoded(fetcher, Title), 3 * pieceBytes), pieceBytes));
    ClockScript script(*session_, *server_, limitMs / 6, 3);
    script.testLimit(limitMs, ClockScript::From::Request);

    const FetchedPage got = Fetch(fetcher, *session_, server_->url(QStringLiteral("/stops")), mode);
    QCOMPARE(got.text, QString());
    const QDateTime endedAt = session_->clock.now();
    QCOMPARE(got.outcome, FetchOutcome::TimedOut);
    QCOMPARE(server_->count("/stops"), 2);
    QCOMPARE(script.waitingJustBefore, (QList<bool>{true, true}));
    // The resend goes out as the first limit passes, and the fetch ends as the second does.
    const qint64 resentAfterMs = script.limitReachedAt.value(0).msecsTo(script.sentAt.value(1));
    QVERIFY2(resentAfterMs >= 0 && resentAfterMs < 1000,
             qPrintable(QString::number(resentAfterMs)));
    const qint64 endedAfterMs = script.limitReachedAt.value(1).msecsTo(endedAt);
    QVERIFY2(endedAfterMs >= 0 && endedAfterMs < 1000, qPrintable(QString::number(endedAfterMs)));
}

void TestSlowPeers::cookieFetchReadsPausesJustUnderAMinute() {
    // The head at once, then 55 s of silence before each of three pieces: 165 s in all, near
    // the fetch's three minutes.
    const int pieceBytes = int(ToGbk(Title).size() + 2) / 3;
    server_->route("/slow", HttpResponse::inPieces(HttpResponse::gbk(Title), pieceBytes));
    ClockScript script(*session_, *server_, 55000, 3);

    const FetchedPage got = FetchPageWithCookie(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/slow"))), QString());
    QCOMPARE(got.text, Title);
    QCOMPARE(got.outcome, FetchOutcome::Answered);
    QVERIFY(script.sentAt.value(0).msecsTo(session_->clock.now()) >= 165000);
}

void TestSlowPeers::cookieFetchGivesUpAMinuteOfSilence_data() {
    QTest::addColumn<int>("pieces"); // sent 55 s apart before the peer falls silent
    QTest::newRow("silent from the request on") << 0;
    QTest::newRow("silent after two pieces") << 2;
}

void TestSlowPeers::cookieFetchGivesUpAMinuteOfSilence() {
    QFETCH(int, pieces);
    // Silence counts from the request until the first bytes, then from the last bytes: two
    // pieces 55 s apart keep the fetch going past a minute, until a minute after the second.
    const int pieceBytes = 5;
    server_->route("/stops",
                   pieces == 0
                       ? HttpResponse::never()
                       : HttpResponse::inPieces(
                             HttpResponse::stalled(ToGbk(Title), pieces * pieceBytes), pieceBytes));
    ClockScript script(*session_, *server_, 55000, pieces);
    script.testLimit(60000, ClockScript::From::LastPiece);

    const FetchedPage got = FetchPageWithCookie(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/stops"))), QString());
    QCOMPARE(got.text, QString());
    const QDateTime endedAt = session_->clock.now();
    QCOMPARE(got.outcome, FetchOutcome::TimedOut);
    QCOMPARE(server_->count("/stops"), 1);
    QCOMPARE(script.waitingJustBefore, QList<bool>{true});
    const qint64 endedAfterMs = script.limitReachedAt.value(0).msecsTo(endedAt);
    QVERIFY2(endedAfterMs >= 0 && endedAfterMs < 1000, qPrintable(QString::number(endedAfterMs)));
}

void TestSlowPeers::cookieFetchGivesUpATrickleAtThreeMinutes() {
    // A piece every 50 s for 150 s, then a piece every 20 ms: never a minute of
    // silence, and still the fetch ends three minutes after its request.
    const QByteArray bytes = ToGbk(Title).repeated(40);
    server_->route("/trickle", HttpResponse::inPieces(HttpResponse::bytes(bytes), 4));
    ClockScript script(*session_, *server_, 50000, 3);
    script.testLimit(180000, ClockScript::From::Request);

    const FetchedPage got = FetchPageWithCookie(
        *session_, ParseWebAddress(server_->url(QStringLiteral("/trickle"))), QString());
    QCOMPARE(got.text, QString());
    const QDateTime endedAt = session_->clock.now();
    QCOMPARE(got.outcome, FetchOutcome::TimedOut);
    QCOMPARE(script.waitingJustBefore, QList<bool>{true});
    const qint64 endedAfterMs = script.limitReachedAt.value(0).msecsTo(endedAt);
    QVERIFY2(endedAfterMs >= 0 && endedAfterMs < 1000, qPrintable(QString::number(endedAfterMs)));
}

QTEST_GUILESS_MAIN(TestSlowPeers)
#include "test_slow_peers.moc"
