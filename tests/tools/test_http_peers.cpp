#include "query/server_protocol.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/report_database.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace limu;
using limu::test::HeaderValue;

namespace {

const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);

// The size of the file the review fetched; many times what a socket buffers.
constexpr qsizetype LargeFileBytes = 10700000;

// A blocking loopback client, closed with the object.
class Client {
public:
    // Connects to 127.0.0.1:port; receiveBuffer, when given, is set once connected, as Qt's
    // sockets and most programs set it.
    Client(quint16 port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0 && receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    ~Client() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }

    bool send(QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            const ssize_t sent = ::send(fd_, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes = bytes.sliced(sent);
        }
        return true;
    }

    // Ends the client's sending side, as "nc -N" and some proxies do after a request.
    void endSending() { ::shutdown(fd_, SHUT_WR); }

    // Reads until the server ends the connection (true) or ms pass (false).
    bool readToEnd(int ms) {
        const QDeadlineTimer deadline(ms);
        char buffer[65536];
        while (!deadline.hasExpired()) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
            received_.append(buffer, got);
        }
        return false;
    }

    const QByteArray& received() const { return received_; }

private:
    int fd_ = -1;
    QByteArray received_;
};

struct Answer {
    QByteArray head; // status line and header lines, the blank line included
    QByteArray body;
};

// The answers in bytes, in order; the ones named in headAnswers carry no body whatever their
// Content-Length says (answers to HEAD). What does not parse ends the list.
QList<Answer> SplitAnswers(QByteArray bytes, const QList<int>& headAnswers = {}) {
    QList<Answer> answers;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (!bytes.startsWith("HTTP/1.1 ") || end < 0)
            break;
        Answer answer;
        answer.head = bytes.left(end + 4);
        const bool bodiless =
            headAnswers.contains(int(answers.size())) || answer.head.startsWith("HTTP/1.1 304 ");
        const qsizetype length =
            bodiless ? 0 : HeaderValue(answer.head, "Content-Length").toLongLong();
        if (bytes.size() < end + 4 + length)
            break;
        answer.body = bytes.mid(end + 4, length);
        bytes.remove(0, end + 4 + length);
        answers.append(answer);
    }
    return answers;
}

int Status(const Answer& answer) {
    return answer.head.mid(9, 3).toInt();
}

// The head without its Date line, which differs from one answer to the next.
QByteArray WithoutDate(const QByteArray& head) {
    QList<QByteArray> lines = head.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.startsWith("Date:"); });
    return lines.join('\n');
}

QByteArray Get(const QByteArray& target, const QByteArray& headers = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

const QByteArray ClosingProbe = Get("/plsplm/g_splm20.asp?9", "Connection: close\r\n");

} // namespace

// limu-dataserver as its own process against clients that are neither hostile nor the
// program, but ordinary HTTP peers: ones that end their sending side after the request, ask
// with HEAD, write header values in their own capitals or keep a small receive buffer.
class TestHttpPeers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void halfClosedClientGetsTheWholeAnswer();
    void headIsAnsweredAsGetWithoutBodyOrSideEffect_data();
    void headIsAnsweredAsGetWithoutBodyOrSideEffect();
    void refusedHeadIsAnsweredWithoutBody();
    void tokenHeaderValuesAreReadInAnyCase_data();
    void tokenHeaderValuesAreReadInAnyCase();
    void smallReceiveBufferGetsTheFileAsFastAsItReads();

private:
    qsizetype storedReports();

    std::unique_ptr<QTemporaryDir> temp_;
    QString db_;
    QByteArray large_;
    std::unique_ptr<test::ServerProcess> server_;
};

void TestHttpPeers::initTestCase() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    const QString data = temp_->filePath(QStringLiteral("site"));
    db_ = temp_->filePath(QStringLiteral("reports.sqlite"));
    QVERIFY(test::WriteSampleSite(data));
    for (int line = 0; large_.size() < LargeFileBytes; ++line)
        large_ += "line " + QByteArray::number(line) + " of a large file\n";
    QVERIFY(test::WriteFile(data + QStringLiteral("/large.txt"), large_));
    server_ = std::make_unique<test::ServerProcess>();
    QVERIFY(server_->start(ServerTool, {QStringLiteral("--data"), data, QStringLiteral("--db"), db_,
                                        QStringLiteral("--idle-timeout"), QStringLiteral("30")}));
}

void TestHttpPeers::cleanupTestCase() {
    server_.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

qsizetype TestHttpPeers::storedReports() {
    return test::StoredReportCount(db_);
}

void TestHttpPeers::halfClosedClientGetsTheWholeAnswer() {
    // One request, and two pipelined ones, each followed by the end of the client's side: every
    // answer arrives whole, then the server ends the connection.
    const QByteArray large = Get("/large.txt");
    const QByteArray probe = Get("/plsplm/g_splm20.asp?1");
    const QList<QList<QByteArray>> runs = {{large}, {probe, large}, {large, probe}};
    for (const QList<QByteArray>& requests : runs) {
        Client client(server_->port());
        QVERIFY(client.connected());
        QVERIFY(client.send(requests.join()));
        client.endSending();
        QVERIFY2(client.readToEnd(30000), "the server kept the connection");
        const QList<Answer> answers = SplitAnswers(client.received());
        QVERIFY2(answers.size() == requests.size(),
                 qPrintable(QStringLiteral("%1 answers in %2 bytes")
                                .arg(answers.size())
                                .arg(client.received().size())));
        qsizetype bytes = 0;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QCOMPARE(Status(answers[i]), 200);
            if (requests[i] == large)
                QVERIFY(answers[i].body == large_);
            else
                QCOMPARE(test::FromGbk(answers[i].body), protocol::ProbeMarker.toString());
            bytes += answers[i].head.size() + answers[i].body.size();
        }
        QCOMPARE(bytes, client.received().size());
    }
}

void TestHttpPeers::headIsAnsweredAsGetWithoutBodyOrSideEffect_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("headers");
    QTest::newRow("probe") << QByteArray("/plsplm/g_splm20.asp?3") << QByteArray();
    QTest::newRow("version") << QByteArray("/plsplm/s_ver.txt?4") << QByteArray();
    QTest::newRow("rules") << QByteArray("/plsplm/get_lm2.asp?j=ab&t=388931") << QByteArray();
    QTest::newRow("table in gzip") << QByteArray("/plsplm/tblm_f2_1d.txt?t=12413277")
                                   << QByteArray("Accept-Encoding: gzip\r\n");
    QTest::newRow("large file") << QByteArray("/large.txt") << QByteArray();
    QTest::newRow("not found") << QByteArray("/nothing.htm") << QByteArray();
    QTest::newRow("malformed report")
        << QByteArray("/errlm.asp?id=x&lmid=1&ws=s&f=1") << QByteArray();
    QTest::newRow("report") << QByteArray("/errlm.asp?id=77&lmid=1&ws=s&f=1") << QByteArray();
}

void TestHttpPeers::headIsAnsweredAsGetWithoutBodyOrSideEffect() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, headers);
    const qsizetype reportsBefore = storedReports();
    QVERIFY(reportsBefore >= 0);

    // HEAD, then a probe on the same kept connection: the probe's answer follows the HEAD's
    // head at once, so a body after it would be read as the next answer.
    Client client(server_->port());
    QVERIFY(client.connected());
    QVERIFY(client.send("HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n" +
                        ClosingProbe));
    QVERIFY(client.readToEnd(10000));
    const QList<Answer> answers = SplitAnswers(client.received(), {0});
    QCOMPARE(answers.size(), 2);
    QVERIFY2(answers[1].head.startsWith("HTTP/1.1 200 ") &&
                 test::FromGbk(answers[1].body) == protocol::ProbeMarker,
             client.received().left(2000).constData());
    QCOMPARE(storedReports(), reportsBefore);

    // The GET of the same target gives the same head, now with the body it announced.
    Client get(server_->port());
    QVERIFY(get.connected());
    QVERIFY(get.send(Get(target, headers + "Connection: close\r\n")));
    QVERIFY(get.readToEnd(10000));
    const QList<Answer> got = SplitAnswers(get.received());
    QCOMPARE(got.size(), 1);
    QByteArray headOfHead = WithoutDate(answers[0].head);
    QByteArray headOfGet = WithoutDate(got[0].head);
    headOfGet.replace("Connection: close\r\n", "");
    QCOMPARE(headOfHead, headOfGet);
    QCOMPARE(HeaderValue(got[0].head, "Content-Length").toLongLong(), got[0].body.size());
    if (Status(got[0]) == 200 && target.startsWith("/errlm.asp"))
        QCOMPARE(storedReports(), reportsBefore + 1);
    else
        QCOMPARE(storedReports(), reportsBefore);

    // And a validator from the GET answers a HEAD with 304, as it would the GET.
    const QByteArray tag = HeaderValue(got[0].head, "ETag");
    if (!tag.isEmpty()) {
        Client revalidate(server_->port());
        QVERIFY(revalidate.send("HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                                "If-None-Match: " + tag + "\r\n\r\n" + ClosingProbe));
        QVERIFY(revalidate.readToEnd(10000));
        const QList<Answer> revalidated = SplitAnswers(revalidate.received(), {0});
        QCOMPARE(revalidated.size(), 2);
        QCOMPARE(Status(revalidated[0]), 304);
        QCOMPARE(Status(revalidated[1]), 200);
    }
}

void TestHttpPeers::refusedHeadIsAnsweredWithoutBody() {
    // Refused, the connection ends after the answer; still the answer to a HEAD has no body.
    const QByteArray refused[] = {
        "HEAD /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A : 1\r\n\r\n",
        "HEAD /plsplm/g_splm20.asp?1 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc",
        "HEAD /plsplm/g_splm20.asp?1 HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n"};
    for (const QByteArray& request : refused) {
        Client client(server_->port());
        QVERIFY(client.send(request));
        QVERIFY(client.readToEnd(10000));
        const QByteArray& received = client.received();
        QVERIFY2(received.startsWith("HTTP/1.1 4") || received.startsWith("HTTP/1.1 5"),
                 received.constData());
        QVERIFY(HeaderValue(received, "Content-Length").toInt() > 0);
        QVERIFY2(received.endsWith("\r\n\r\n"), received.constData());
    }
}

void TestHttpPeers::tokenHeaderValuesAreReadInAnyCase_data() {
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("connection");
    QTest::addColumn<bool>("kept");
    QTest::newRow("1.1 close") << QByteArray("HTTP/1.1") << QByteArray("close") << false;
    QTest::newRow("1.1 Close") << QByteArray("HTTP/1.1") << QByteArray("Close") << false;
    QTest::newRow("1.1 CLOSE") << QByteArray("HTTP/1.1") << QByteArray("CLOSE") << false;
    QTest::newRow("1.1 TE, cLoSe") << QByteArray("HTTP/1.1") << QByteArray("TE, cLoSe") << false;
    QTest::newRow("1.1 Keep-Alive") << QByteArray("HTTP/1.1") << QByteArray("Keep-Alive") << true;
    QTest::newRow("1.0 keep-alive") << QByteArray("HTTP/1.0") << QByteArray("keep-alive") << true;
    QTest::newRow("1.0 Keep-Alive") << QByteArray("HTTP/1.0") << QByteArray("Keep-Alive") << true;
    QTest::newRow("1.0 KEEP-ALIVE") << QByteArray("HTTP/1.0") << QByteArray("KEEP-ALIVE") << true;
    QTest::newRow("1.0 none") << QByteArray("HTTP/1.0") << QByteArray() << false;
}

void TestHttpPeers::tokenHeaderValuesAreReadInAnyCase() {
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, connection);
    QFETCH(bool, kept);
    // Two requests in one go: the second is answered only on a kept connection.
    QByteArray first = "GET /plsplm/g_splm20.asp?5 " + version + "\r\nHost: 127.0.0.1\r\n" +
                       "Accept-Encoding: GZip\r\n";
    if (!connection.isEmpty())
        first += "Connection: " + connection + "\r\n";
    Client client(server_->port());
    QVERIFY(client.send(
        first + "\r\n" +
        Get("/plsplm/tblm_f2_1d.txt?6", "Accept-Encoding: X-GZIP\r\nConnection: close\r\n")));
    QVERIFY(client.readToEnd(10000));
    const QList<Answer> answers = SplitAnswers(client.received());
    QCOMPARE(answers.size(), kept ? 2 : 1);
    QCOMPARE(Status(answers[0]), 200);
    QCOMPARE(HeaderValue(answers[0].head, "Connection").isNull(), kept);
    if (kept)
        QCOMPARE(HeaderValue(answers[1].head, "Content-Encoding"), QByteArray("gzip"));
}

void TestHttpPeers::smallReceiveBufferGetsTheFileAsFastAsItReads() {
    // An 8 KB receive buffer, set once connected: the window it leaves is smaller than the
    // segments a loopback connection is built for. The client reads at once whatever comes, so
    // the file takes a fraction of a second here; waiting on the sender's window probes, it
    // took over two minutes. The bound is far above the one and far below the other.
    Client client(server_->port(), 8192);
    QVERIFY(client.connected());
    QVERIFY(client.send(Get("/large.txt", "Connection: close\r\n")));
    const bool ended = client.readToEnd(30000);
    const QList<Answer> answers = SplitAnswers(client.received());
    QVERIFY2(ended && answers.size() == 1, qPrintable(QStringLiteral("%1 of %2 bytes in 30 s")
                                                          .arg(client.received().size())
                                                          .arg(large_.size())));
    QVERIFY(answers[0].body == large_);
}

QTEST_GUILESS_MAIN(TestHttpPeers)
#include "test_http_peers.moc"
