#include "query/server_protocol.h"
#include "tests/support/address_sanitizer.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/report_database.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

using namespace limu;
using limu::test::Exchange;
using limu::test::FromGbk;
using limu::test::RawGet;

namespace {

// The path is compiled in: the build must define LIMU_SERVER_TOOL as a string literal.
const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);

using Sockets = std::vector<std::unique_ptr<QTcpSocket>>;

// Loopback addresses clients connect from, so that many connections need not come from one
// address (which the server caps at 64 by default).
QHostAddress ClientAddress(int client) {
    return QHostAddress(QHostAddress(QHostAddress::LocalHost).toIPv4Address() +
                        quint32(client % 8));
}

// Opens count connections (from several loopback addresses) and sends the start of a request
// on each, never its end.
Sockets HoldConnections(quint16 port, int count) {
    Sockets sockets;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->bind(ClientAddress(i));
        sockets.back()->connectToHost(QHostAddress::LocalHost, port);
    }
    for (auto& socket : sockets) {
        if (socket->waitForConnected(2000)) {
            socket->write("GET /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
            socket->waitForBytesWritten(100);
        }
    }
    return sockets;
}

int CountConnected(const Sockets& sockets) {
    int connected = 0;
    for (const auto& socket : sockets) {
        socket->waitForReadyRead(0); // takes in a close that has arrived
        connected += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    }
    return connected;
}

// Sends head, then filler up to total bytes, on every socket at once, a slice at a time, so
// that the test itself never buffers much; a socket the server has closed stops there.
void Flood(const Sockets& sockets, const QByteArray& head, const QByteArray& filler, qint64 total) {
    // Whole copies of filler, so a slice never ends in the middle of a pipelined request. The
    // filler must be between 1 byte and 1 MiB long; a one-byte filler gives a slice of exactly 1
    // MiB.
    const QByteArray slice = filler.repeated((1 << 20) / filler.size());
    std::vector<qint64> sent(sockets.size(), 0);
    for (const auto& socket : sockets)
        socket->write(head);
    // Caps the whole flood at about 20 seconds, for a server that keeps its connections open but
    // stops reading.
    const QDeadlineTimer deadline(20000);
    bool sending = true;
    while (sending && !deadline.hasExpired()) {
        // Each pass assumes it is the last; any socket that is still open and below total sets the
        // flag again, even if its buffer is too full for another slice.
        sending = false;
        for (size_t i = 0; i < sockets.size(); ++i) {
            QTcpSocket& socket = *sockets[i];
            // The total is compared before a slice is written, so the amount is rounded up to
            // whole slices: 80 << 20 bytes of "a" are 80 slices.
            if (socket.state() != QAbstractSocket::ConnectedState || sent[i] >= total)
                continue;
            sending = true;
            // At most two slices may be waiting when another is added, which keeps this side below
            // three slices per socket.
            if (socket.bytesToWrite() < 2 * slice.size()) {
                socket.write(slice);
                sent[i] += slice.size();
            }
            // Pushes buffered bytes out and also notices a close. The short wait keeps one blocked
            // socket from holding up the others.
            socket.waitForBytesWritten(20);
        }
    }
}

// Sets this process's soft limit on open files to 4096, or to the hard limit if that is lower,
// since one test holds 400 sockets. Child processes inherit the limit, so tests that need a tight
// one set it again for the server.
void RaiseOwnFileLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = qMin<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Selects the traffic for each row of the memory test.
enum class Flooding { Pipelined, HugeHeaders, HugeBody };

// A report sent on a connection of its own, answered once the server has closed it.
struct SentReport {
    QByteArray id;
    std::unique_ptr<QTcpSocket> socket;
    QElapsedTimer clock; // from the moment it was sent
    QByteArray received;
    qint64 answeredMs = -1; // still waiting

    int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }
    bool taken() const {
        return FromGbk(received.mid(received.indexOf("\r\n\r\n") + 4))
            .contains(protocol::ReportTakenMarker);
    }
};

using SentReports = std::vector<std::unique_ptr<SentReport>>;

void SendReport(SentReports* reports, quint16 port, const QByteArray& id) {
    auto report = std::make_unique<SentReport>();
    SentReport* sent = report.get();
    sent->id = id;
    sent->socket = std::make_unique<QTcpSocket>();
    QObject::connect(sent->socket.get(), &QTcpSocket::readyRead, sent->socket.get(),
                     [sent] { sent->received += sent->socket->readAll(); });
    QObject::connect(sent->socket.get(), &QTcpSocket::disconnected, sent->socket.get(),
                     [sent] { sent->answeredMs = sent->clock.elapsed(); });
    sent->socket->connectToHost(QHostAddress::LocalHost, port);
    sent->socket->write("GET /errlm.asp?id=" + id +
                        "&lmid=50010850&ws=s&f=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    sent->clock.start();
    reports->push_back(std::move(report));
}

int Unanswered(const SentReports& reports) {
    return int(std::count_if(reports.begin(), reports.end(),
                             [](const auto& report) { return report->answeredMs < 0; }));
}

// Milliseconds from sending to the answer: the median and the longest of the refused ones.
QString RefusalTimes(const SentReports& reports) {
    std::vector<qint64> times;
    for (const auto& report : reports) {
        if (report->status() == 503)
            times.push_back(report->answeredMs);
    }
    if (times.empty())
        return QStringLiteral("none refused");
    std::sort(times.begin(), times.end());
    return QStringLiteral("%1 refused, after %2 ms median, %3 ms at most")
        .arg(times.size())
        .arg(times[times.size() / 2])
        .arg(times.back());
}

} // namespace

// Lets QTest carry the enum in a data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Flooding)

// limu-dataserver as its own process against clients that would take it down: floods that
// would fill its memory, slow clients that would hold every connection, ambiguous framing that
// a proxy in front would read otherwise, and a report store that another process has locked.
class TestHostileClients : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void memoryStaysBoundedUnderFloods_data();
    void memoryStaysBoundedUnderFloods();
    void probeIsAnsweredWhileSlowClientsHoldConnections();
    void serverAtItsFileLimitNeitherSpinsNorStops();
    void connectionsEndWhenTheyShould();
    void connectionsFromOneAddressAreCapped();
    void ambiguousOrOversizedRequestsAreRefused_data();
    void ambiguousOrOversizedRequestsAreRefused();
    void lockedStoreHoldsUpOnlyTheReports();
    void reportsWaitingForALockAreEachRefusedInTheirOwnTime();
    void refusedReportsAreNeverStoredAndTakenOnesOnce();
    void logLinesCannotBeForged();

private:
    void start(const QStringList& extra = {}, const std::function<void()>& childSetup = {});
    qsizetype storedReports();
    QStringList storedIds();
    QSqlQuery lockStore();

    // Members are destroyed in reverse order, so server_ goes before the directory it works in,
    // the same order as in cleanup().
    std::unique_ptr<QTemporaryDir> temp_;
    QString data_;
    QString db_;
    std::unique_ptr<test::ServerProcess> server_;
};

void TestHostileClients::initTestCase() {
    RaiseOwnFileLimit();
}

void TestHostileClients::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    data_ = temp_->filePath(QStringLiteral("site"));
    // Only the path is chosen here; the file is not created by this function.
    db_ = temp_->filePath(QStringLiteral("reports.sqlite"));
    QVERIFY(test::WriteSampleSite(data_));
}

void TestHostileClients::cleanup() {
    // The server goes first, while its site and store still exist.
    server_.reset();
    // Without this, storedReports() would find the old connection in the next test and count rows
    // in the previous test's file. Any QSqlDatabase copy must be gone by now, which holds because
    // the tests keep theirs in local variables.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    temp_.reset();
}

// Starts the server on the current site and store, with extra appended to the arguments. The
// callers that pass childSetup use it to replace the file limit inherited from this process.
void TestHostileClients::start(const QStringList& extra, const std::function<void()>& childSetup) {
    server_ = std::make_unique<test::ServerProcess>();
    QVERIFY(server_->start(
        ServerTool,
        QStringList{QStringLiteral("--data"), data_, QStringLiteral("--db"), db_} + extra,
        childSetup));
}

qsizetype TestHostileClients::storedReports() {
    return test::StoredReportCount(db_);
}

QStringList TestHostileClients::storedIds() {
    QStringList ids;
    if (storedReports() < 0)
        return ids;
    QSqlQuery select(QSqlDatabase::database(QStringLiteral("check")));
    select.exec(QStringLiteral("SELECT item_id FROM reports ORDER BY item_id"));
    while (select.next())
        ids.append(select.value(0).toString());
    return ids;
}

// Takes the store's write lock as another process would, held until COMMIT on the query.
QSqlQuery TestHostileClients::lockStore() {
    storedReports(); // opens the connection
    QSqlQuery lock(QSqlDatabase::database(QStringLiteral("check")));
    if (!lock.exec(QStringLiteral("BEGIN IMMEDIATE")))
        qWarning("cannot lock the store: %s", qPrintable(lock.lastError().text()));
    return lock;
}

void TestHostileClients::memoryStaysBoundedUnderFloods_data() {
    QTest::addColumn<Flooding>("flooding");
    QTest::newRow("8000 pipelined table requests, answers never read") << Flooding::Pipelined;
    QTest::newRow("five connections each sending an 80 MB header line") << Flooding::HugeHeaders;
    QTest::newRow("a 100 MB body on a GET") << Flooding::HugeBody;
}

void TestHostileClients::memoryStaysBoundedUnderFloods() {
    QFETCH(Flooding, flooding);
    // AddressSanitizer keeps freed memory aside (256 MB of it) to catch a later use; that
    // memory stays resident and would count as the server's own.
    const QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    if (test::UnderAddressSanitizer)
        qputenv("ASAN_OPTIONS", sanitizerOptions + ":quarantine_size_mb=0");
    start();
    if (test::UnderAddressSanitizer)
        qputenv("ASAN_OPTIONS", sanitizerOptions);
    // Every kind of answer once, so that what the server keeps for them counts in the base.
    QCOMPARE(RawGet(server_->port(), "/plsplm/tblm_f2_1d.txt?t=12413277").status, 200);
    QCOMPARE(RawGet(server_->port(), "/plsplm/g_splm20.asp?1").status, 200);
    const qint64 baseKb = server_->peakResidentKb();
    QVERIFY(baseKb > 0);

    Sockets sockets;
    const int connections = flooding == Flooding::HugeHeaders ? 5 : 1;
    for (int i = 0; i < connections; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, server_->port());
        QVERIFY(sockets.back()->waitForConnected(5000));
    }
    switch (flooding) {
    case Flooding::Pipelined: {
        const QByteArray request =
            "GET /plsplm/tblm_f2_1d.txt?t=12413277 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        Flood(sockets, {}, request, 8000 * request.size());
        break;
    }
    case Flooding::HugeHeaders:
        Flood(sockets, "GET /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: ", "a",
              80 << 20);
        break;
    case Flooding::HugeBody:
        Flood(sockets,
              "GET /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
              "Content-Length: 104857600\r\n\r\n",
              "b", 100 << 20);
        break;
    }
    QTest::qWait(1500); // the server works through what it took in
    const qint64 growthKb = server_->peakResidentKb() - baseKb;
    qInfo("peak resident memory %lld KB, %lld KB above the idle server's", baseKb + growthKb,
          growthKb);
    // The bound: 48 MB above the idle server, whatever the client sends.
    QVERIFY2(growthKb < 48 * 1024, qPrintable(QStringLiteral("grew by %1 KB").arg(growthKb)));
    // And the server still serves.
    QCOMPARE(RawGet(server_->port(), "/plsplm/g_splm20.asp?2").status, 200);
}

void TestHostileClients::probeIsAnsweredWhileSlowClientsHoldConnections() {
    // A soft file limit of 256, as many systems give a user, under the hard one.
    start({}, [] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        // Only the soft limit is lowered, so the server may raise it again up to the hard one. It
        // has to: 400 held connections do not fit into 256 descriptors. The hard limit must
        // therefore leave room for them.
        limit.rlim_cur = qMin<rlim_t>(256, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    const Sockets slow = HoldConnections(server_->port(), 400);
    QTest::qWait(300);
    QElapsedTimer timer;
    timer.start();
    const auto probe = RawGet(server_->port(), "/plsplm/g_splm20.asp?7");
    const qint64 elapsed = timer.elapsed();
    qInfo("probe answered in %lld ms beside 400 slow clients", elapsed);
    QCOMPARE(probe.status, 200);
    QVERIFY(FromGbk(probe.body).contains(protocol::ProbeMarker));
    QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    // No slow client was dropped to make room: they leave at their header time limit.
    QCOMPARE(CountConnected(slow), 400);
}

void TestHostileClients::serverAtItsFileLimitNeitherSpinsNorStops() {
    start({}, [] {
        // Both limits are 64, so an ordinary process cannot raise them and 100 clients are more
        // than it can accept.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    Sockets slow = HoldConnections(server_->port(), 100);
    QTest::qWait(300);
    // Connections that cannot be accepted keep the listening socket ready, so a server that simply
    // retried would use close to a full second of processor time in the second measured here.
    const double before = server_->cpuSeconds();
    QTest::qWait(1000);
    const double used = server_->cpuSeconds() - before;
    qInfo("%.2f s of processor time in 1 s at the file limit", used);
    QVERIFY2(used < 0.3, qPrintable(QStringLiteral("%1 s of processor time in 1 s").arg(used)));
    // Closing the clients gives the server its descriptors back; the probe then shows that it
    // accepts connections again.
    slow.clear();
    QElapsedTimer timer;
    timer.start();
    const auto probe = RawGet(server_->port(), "/plsplm/g_splm20.asp?8");
    QCOMPARE(probe.status, 200);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

void TestHostileClients::connectionsEndWhenTheyShould() {
    // The two limits differ so that the elapsed time shows which of them ended a connection.
    start({QStringLiteral("--header-timeout"), QStringLiteral("1"),
           QStringLiteral("--idle-timeout"), QStringLiteral("2")});
    const quint16 port = server_->port();
    // The blank line that ends the head is left out: sent as it stands this is an unfinished
    // request, and appending "\r\n" completes it.
    const QByteArray probe = "GET /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QElapsedTimer timer;

    // A request that never ends its head is dropped at the header limit (1 s).
    timer.start();
    auto half = Exchange(port, probe, 6000);
    QVERIFY(half.closedByServer);
    QVERIFY2(timer.elapsed() > 700 && timer.elapsed() < 4000,
             qPrintable(QString::number(timer.elapsed())));

    // So is one that trickles its head a byte at a time, never idle for long.
    QTcpSocket trickle;
    trickle.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(trickle.waitForConnected(2000));
    timer.restart();
    trickle.write(probe);
    // A byte goes out about every 200 ms, so a limit counted from the last byte would never
    // expire. Ending in time shows that it is counted for the head as a whole.
    while (trickle.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 6000) {
        trickle.write("X");
        trickle.waitForReadyRead(200);
    }
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));

    // Keep-alive: two requests in one go are both answered, in order; the connection then
    // ends at the idle limit (2 s).
    timer.restart();
    auto kept = Exchange(
        port, probe + "\r\n" + "GET /plsplm/s_ver.txt?2 HTTP/1.1\r\nHost: x\r\n\r\n", 8000);
    QCOMPARE(kept.received.count("HTTP/1.1 200 "), 2);
    // "2.4" is the end of the second answer, so finding it last shows the order.
    QVERIFY(kept.received.endsWith("2.4"));
    QVERIFY(kept.closedByServer);
    // The lower bound lies above the 1 s header limit, so a connection closed by that limit while
    // waiting for a next request would fail here.
    QVERIFY2(timer.elapsed() > 1500 && timer.elapsed() < 6000,
             qPrintable(QString::number(timer.elapsed())));

    // A client that ends its side after the request (as "nc" does) still gets the answer.
    QTcpSocket halfClosed;
    halfClosed.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(halfClosed.waitForConnected(2000));
    halfClosed.write(probe + "\r\n");
    // The shutdown below acts on the descriptor behind Qt's back, so the request must have left
    // Qt's buffer first.
    QVERIFY(halfClosed.waitForBytesWritten(1000));
    ::shutdown(int(halfClosed.socketDescriptor()), SHUT_WR);
    QByteArray answer;
    while (halfClosed.waitForReadyRead(2000))
        answer += halfClosed.readAll();
    // Collects bytes that arrived together with the close, after which waitForReadyRead() returns
    // false.
    answer += halfClosed.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 200 ") && answer.endsWith("splm"), answer.constData());

    // "Connection: close" and HTTP/1.0 end the connection with the answer.
    const QByteArray closing[] = {probe + "Connection: close\r\n\r\n",
                                  "GET /plsplm/g_splm20.asp?1 HTTP/1.0\r\n\r\n"};
    for (const QByteArray& request : closing) {
        timer.restart();
        auto once = Exchange(port, request, 6000);
        QCOMPARE(once.status(), 200);
        QVERIFY(once.closedByServer);
        // One second is below the 2 s idle limit, so the close must come from the request itself.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }
}

void TestHostileClients::connectionsFromOneAddressAreCapped() {
    // A file far larger than what the system buffers for a connection, so that a client that
    // reads none of it keeps its connection busy.
    QVERIFY(test::WriteFile(data_ + QStringLiteral("/large.txt"), QByteArray(24 << 20, 'x')));
    start({QStringLiteral("--max-connections-per-address"), QStringLiteral("4")});
    const quint16 port = server_->port();
    const QByteArray probe =
        "GET /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    Sockets readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket& reader = *readers.back();
        reader.setReadBufferSize(4096); // takes the start of the answer, then nothing more
        reader.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(reader.waitForConnected(2000));
        reader.write("GET /large.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(reader.waitForReadyRead(10000)); // being served
    }
    // A fifth from the same address is refused at once, saying why; one from another address
    // is served.
    const auto fifth = Exchange(port, probe);
    QCOMPARE(fifth.status(), 503);
    QVERIFY(fifth.closedByServer);
    const auto other = Exchange(port, probe, 3000, ClientAddress(1));
    QCOMPARE(other.status(), 200);
    QVERIFY(other.received.endsWith("splm"));
    // Once one of the four leaves, the address is served again.
    readers.front()->abort();
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        status = Exchange(port, probe).status();
        if (status != 200)
            QTest::qWait(100);
    }
    QCOMPARE(status, 200);
    QCOMPARE(CountConnected(readers), 3);
}

void TestHostileClients::ambiguousOrOversizedRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // A valid report head without its final blank line; each row adds what makes it unacceptable.
    // The ids 11 and 22 tell this report from the one hidden behind it.
    const QByteArray report = "GET /errlm.asp?id=11&lmid=1&ws=s&f=1 HTTP/1.1\r\nHost: x\r\n";
    const QByteArray smuggled = "GET /errlm.asp?id=22&lmid=2&ws=s&f=1 HTTP/1.1\r\nHost: x\r\n\r\n";
    // By the first length, the hidden report is a request of its own; by the second, it is the
    // body of the first.
    QTest::newRow("two Content-Length, a report in the body")
        << report + "Content-Length: 0\r\nContent-Length: " + QByteArray::number(smuggled.size()) +
               "\r\n\r\n" + smuggled
        << 400;
    // The chunked body "0\r\n\r\n" is also exactly 5 bytes, so both framings end at the same
    // place, yet the combination alone must be refused.
    QTest::newRow("Transfer-Encoding with Content-Length")
        << report + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled
        << 400;
    QTest::newRow("bare LF line ends")
        << QByteArray("GET /errlm.asp?id=11&lmid=1&ws=s&f=1 HTTP/1.1\nHost: x\n\n") << 400;
    QTest::newRow("bare CR") << QByteArray("GET /plsplm/g_splm20.asp HTTP/1.1\rHost: x\r\n\r\n")
                             << 400;
    QTest::newRow("folded header") << report + "X-A: 1\r\n folded\r\n\r\n" << 400;
    QTest::newRow("blank before the colon") << report + "X-A : 1\r\n\r\n" << 400;
    QTest::newRow("control character in a value") << report + "X-A: 1\x01\r\n\r\n" << 400;
    QTest::newRow("Content-Length not a number") << report + "Content-Length: 1x\r\n\r\n" << 400;
    QTest::newRow("no Host in HTTP/1.1")
        << QByteArray("GET /errlm.asp?id=11&lmid=1&ws=s&f=1 HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("two Host lines") << report + "Host: y\r\n\r\n" << 400;
    QTest::newRow("blank in the target")
        << QByteArray("GET /errlm.asp?id=11 &lmid=1&ws=s&f=1 HTTP/1.1\r\nHost: x\r\n\r\n") << 400;
    // The framing is clear here, so the refusal is for the body and the status is 413 instead of
    // 400.
    QTest::newRow("a body on a GET") << report + "Content-Length: 4\r\n\r\nbody" << 413;
    QTest::newRow("a chunked body on a GET")
        << report + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
        << 413;
    QTest::newRow("head over 8 KB") << report + "X-A: " + QByteArray(9000, 'a') + "\r\n\r\n" << 431;
    // 5000 digits exceed 4 KB but leave the head below 8 KB, so the target limit is the one that
    // applies.
    QTest::newRow("target over 4 KB") << "GET /errlm.asp?id=11&lmid=" + QByteArray(5000, '1') +
                                             "&ws=s&f=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                                      << 414;
    QTest::newRow("another version")
        << QByteArray("GET /errlm.asp?id=11&lmid=1&ws=s&f=1 HTTP/2.0\r\nHost: x\r\n\r\n") << 505;
    // The length of 0 rules out a refusal for the body, leaving only the method.
    QTest::newRow("POST") << QByteArray("POST /errlm.asp?id=11&lmid=1&ws=s&f=1 HTTP/1.1\r\n"
                                        "Host: x\r\nContent-Length: 0\r\n\r\n")
                          << 405;
}

void TestHostileClients::ambiguousOrOversizedRequestsAreRefused() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    start();
    const auto answer = Exchange(server_->port(), request);
    QCOMPARE(answer.status(), status);
    QVERIFY2(answer.closedByServer, answer.received.constData());
    // A second status line would mean that the bytes after the refused request were handled as
    // another one.
    QCOMPARE(answer.received.count("HTTP/1.1 "), 1);
    QCOMPARE(storedReports(), 0);
}

void TestHostileClients::lockedStoreHoldsUpOnlyTheReports() {
    start();
    // Shows that the store works before it is locked, and is the first of the seven reports
    // counted at the end.
    QCOMPARE(RawGet(server_->port(), "/errlm.asp?id=1&lmid=1&ws=s&f=1").status, 200);
    // Another process takes the write lock and keeps it.
    QSqlDatabase other =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    other.setDatabaseName(db_);
    QVERIFY(other.open());
    QSqlQuery lock(other);
    // IMMEDIATE takes the write lock at once, without needing a write.
    QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));

    Sockets reports;
    for (int id = 2; id <= 7; ++id) {
        reports.push_back(std::make_unique<QTcpSocket>());
        reports.back()->connectToHost(QHostAddress::LocalHost, server_->port());
        QVERIFY(reports.back()->waitForConnected(2000));
        reports.back()->write("GET /errlm.asp?id=" + QByteArray::number(id) +
                              "&lmid=9&ws=s&f=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY(reports.back()->waitForBytesWritten(1000));
    }
    // Gives the server time to take up the six reports, so that the next request meets them
    // already waiting.
    QTest::qWait(100);
    QElapsedTimer timer;
    timer.start();
    const auto rules = RawGet(server_->port(), "/plsplm/get_lm2.asp?j=ab&t=388931");
    const qint64 elapsed = timer.elapsed();
    qInfo("rules answered in %lld ms while six reports wait for the store", elapsed);
    QCOMPARE(rules.status, 200);
    QCOMPARE(rules.body, test::SampleRuleResponse());
    // The lock is released only further down, so an answer that depended on the store could not
    // arrive in this time.
    QVERIFY2(elapsed < 100, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    // The reports wait for the store: none is acknowledged before it is committed.
    for (auto& socket : reports)
        QVERIFY(!socket->waitForReadyRead(0) && socket->bytesAvailable() == 0);

    // Nothing was written, so this only releases the lock.
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    for (auto& socket : reports) {
        QByteArray answer;
        const QDeadlineTimer deadline(5000);
        // The requests ask for "Connection: close", so a disconnect marks the end of the answer;
        // the deadline applies to each socket separately.
        while (socket->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket->waitForReadyRead(100);
            answer += socket->readAll();
        }
        answer += socket->readAll();
        QVERIFY2(FromGbk(answer).contains(protocol::ReportTakenMarker), answer.constData());
    }
    // One report from before the lock and six with ids 2 to 7.
    QCOMPARE(storedReports(), 7);
}

void TestHostileClients::reportsWaitingForALockAreEachRefusedInTheirOwnTime() {
    start();
    QVERIFY(FromGbk(RawGet(server_->port(), "/errlm.asp?id=1&lmid=1&ws=s&f=1").body)
                .contains(protocol::ReportTakenMarker));
    QSqlQuery lock = lockStore();
    QVERIFY(lock.isActive());
    // Many reports at once against a lock that outlasts every one's wait: each is refused
    // once its own wait is over, not after the waits of all that came before it, so every
    // answer is in long before the lock goes.
    constexpr int Reports = 40;
    SentReports reports;
    for (int i = 0; i < Reports; ++i)
        SendReport(&reports, server_->port(), QByteArray::number(100 + i));
    QTRY_VERIFY2_WITH_TIMEOUT(Unanswered(reports) == 0,
                              qPrintable(QStringLiteral("%1 of %2 reports unanswered; %3")
                                             .arg(Unanswered(reports))
                                             .arg(Reports)
                                             .arg(RefusalTimes(reports))),
                              20000);
    qInfo("%d reports at once under a held lock: %s", Reports, qPrintable(RefusalTimes(reports)));
    for (const auto& report : reports) {
        QCOMPARE(report->status(), 503);
        QVERIFY(!report->taken());
    }
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    // None of them is stored once the lock has gone; the next report is.
    QVERIFY(FromGbk(RawGet(server_->port(), "/errlm.asp?id=2&lmid=1&ws=s&f=1").body)
                .contains(protocol::ReportTakenMarker));
    QCOMPARE(storedIds(), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
}

void TestHostileClients::refusedReportsAreNeverStoredAndTakenOnesOnce() {
    start();
    QVERIFY(FromGbk(RawGet(server_->port(), "/errlm.asp?id=1&lmid=1&ws=s&f=1").body)
                .contains(protocol::ReportTakenMarker));
    QSqlQuery lock = lockStore();
    QVERIFY(lock.isActive());
    // A steady stream of reports across the end of the lock: those whose wait ended under it
    // are refused, those waiting when it went and those after it are taken.
    SentReports reports;
    int next = 100;
    const auto answered = [&reports] { return Unanswered(reports) < int(reports.size()); };
    while (!answered() && reports.size() < 200) {
        SendReport(&reports, server_->port(), QByteArray::number(next++));
        QTest::qWait(100);
    }
    QVERIFY(answered());
    for (int i = 0; i < 5; ++i)
        SendReport(&reports, server_->port(), QByteArray::number(next++));
    QVERIFY(lock.exec(QStringLiteral("COMMIT")));
    const size_t sentUnderLock = reports.size();
    for (int i = 0; i < 10; ++i) {
        SendReport(&reports, server_->port(), QByteArray::number(next++));
        QTest::qWait(100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Unanswered(reports) == 0, 20000);
    // Whatever the writer still had in hand is done once a later report has been taken.
    QVERIFY(FromGbk(RawGet(server_->port(), "/errlm.asp?id=2&lmid=1&ws=s&f=1").body)
                .contains(protocol::ReportTakenMarker));

    QStringList taken = {QStringLiteral("1"), QStringLiteral("2")};
    int refused = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const SentReport& report = *reports[i];
        if (report.status() == 503) {
            QVERIFY(!report.taken());
            QVERIFY2(i < sentUnderLock, report.id.constData());
            ++refused;
        } else {
            QCOMPARE(report.status(), 200);
            QVERIFY(report.taken());
            taken.append(QString::fromLatin1(report.id));
        }
    }
    qInfo("%zu reports across the end of a lock: %lld taken, %s", reports.size(),
          qlonglong(taken.size() - 2), qPrintable(RefusalTimes(reports)));
    QVERIFY(refused > 0);
    taken.sort();
    QCOMPARE(storedIds(), taken);
}

void TestHostileClients::logLinesCannotBeForged() {
    start({QStringLiteral("--verbose")});
    // Line ends and an escape sequence in a value, percent-encoded as the program sends them.
    const auto forged = RawGet(server_->port(), "/errlm.asp?id=5&lmid=1%0D%0A200%20GET%20/forged"
                                                "%1B%5B2J&ws=s&f=1");
    QCOMPARE(forged.status, 400);
    QVERIFY(!FromGbk(forged.body).contains(protocol::ReportTakenMarker));
    const auto fine = RawGet(server_->port(), "/errlm.asp?id=6&lmid=%E4%B8%AD&ws=s&f=1");
    QVERIFY(FromGbk(fine.body).contains(protocol::ReportTakenMarker));
    // A right-to-left override and a zero-width space are taken as part of a category id,
    // but the log shows them as escapes: they would reorder or hide what the line says.
    const auto reordering =
        RawGet(server_->port(), "/errlm.asp?id=7&lmid=%E2%80%AE1%E2%80%8B&ws=s&f=1");
    QVERIFY(FromGbk(reordering.body).contains(protocol::ReportTakenMarker));
    QCOMPARE(storedReports(), 2);
    QTest::qWait(200);
    const QByteArray log = server_->errorOutput();
    QVERIFY2(log.contains("errlm.asp"), log.constData());
    QVERIFY(!log.contains('\r'));
    QVERIFY(!log.contains('\x1b'));
    QVERIFY2(log.contains("lmid=\\u202e1\\u200b"), log.constData());
    QVERIFY(!log.contains("\xE2\x80\xAE"));
    QVERIFY(!log.contains("\xE2\x80\x8B"));
    for (const QByteArray& line : log.split('\n'))
        QVERIFY2(!line.startsWith("200 GET /forged"), log.constData());
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestHostileClients)
#include "test_hostile_clients.moc"
