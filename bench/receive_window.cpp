// A 10.7 MB file fetched on loopback by a client with a small receive buffer, from
// limu-dataserver alone and from nginx with the shipped configuration serving the same file:
// the time of each, and limu-dataserver's against nginx's. The buffer is set once connected
// (as Qt's sockets and most programs set it), before connecting, or left to the system.
// Bounded: each fetch stops after LimitMs and its time is then extrapolated from its rate.
// Usage: receive_window [limu-dataserver]   (default: the one built with it)
#include "tests/tools/nginx_server.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"
#include "tests/tools/test_certificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace limu;

namespace {

const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);
const QString ShippedConfig = QStringLiteral(LIMU_SOURCE_DIR "/tools/deploy/limu-nginx.conf");

constexpr qsizetype FileBytes = 10700000;
constexpr int LimitMs = 15000;
constexpr int Runs = 3;

enum class Buffer { SetOnceConnected, SetBeforeConnecting, SystemDefault };

struct Case {
    const char* name;
    Buffer buffer;
    int bytes;
};

struct Fetch {
    qint64 received = 0; // bytes, the head included
    double seconds = 0;
    bool whole = false;
};

// GET target with Connection: close, read to the end of the connection or LimitMs.
Fetch FetchFile(quint16 port, const Case& how) {
    Fetch fetch;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto setBuffer = [&] {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &how.bytes, sizeof how.bytes);
    };
    if (how.buffer == Buffer::SetBeforeConnecting)
        setBuffer();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return fetch;
    }
    if (how.buffer == Buffer::SetOnceConnected)
        setBuffer();
    const QByteArray request =
        "GET /plsplm/large.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QElapsedTimer timer;
    timer.start();
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) !=
        ssize_t(request.size())) {
        ::close(fd);
        return fetch;
    }
    const QDeadlineTimer deadline(LimitMs);
    std::vector<char> buffer(1 << 16);
    while (!deadline.hasExpired()) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            fetch.whole = got == 0 && fetch.received > FileBytes;
            break;
        }
        fetch.received += got;
    }
    fetch.seconds = double(timer.nsecsElapsed()) / 1e9;
    ::close(fd);
    return fetch;
}

// The median of Runs fetches, as the time the whole file takes (extrapolated when cut off).
struct Figure {
    double seconds = 0;
    bool extrapolated = false;
};

Figure Measure(quint16 port, const Case& how) {
    std::vector<double> times;
    bool extrapolated = false;
    for (int run = 0; run < Runs; ++run) {
        const Fetch fetch = FetchFile(port, how);
        if (fetch.received == 0)
            return {-1, false};
        extrapolated = extrapolated || !fetch.whole;
        times.push_back(fetch.whole ? fetch.seconds
                                    : fetch.seconds * double(FileBytes) / double(fetch.received));
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], extrapolated};
}

QString Shown(const Figure& figure) {
    if (figure.seconds < 0)
        return QStringLiteral("no answer");
    const QString time = figure.seconds < 1
                             ? QStringLiteral("%1 ms").arg(figure.seconds * 1000, 0, 'f', 0)
                             : QStringLiteral("%1 s").arg(figure.seconds, 0, 'f', 1);
    return figure.extrapolated ? QStringLiteral("%1 (extrapolated)").arg(time) : time;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : ServerTool;
    QTemporaryDir temp;
    const QString site = temp.filePath(QStringLiteral("site"));
    QByteArray large;
    for (int line = 0; large.size() < FileBytes; ++line)
        large += "line " + QByteArray::number(line) + " of a large file\n";
    large.truncate(FileBytes);
    if (!test::WriteSampleSite(site) ||
        !test::WriteFile(site + QStringLiteral("/plsplm/large.txt"), large)) {
        std::fprintf(stderr, "cannot write the site\n");
        return 1;
    }
    const QString missing = test::NginxServer::missing() + test::OpensslMissing();
    if (!missing.isEmpty()) {
        std::printf("not measured: %s\n", qPrintable(missing));
        return 0;
    }
    test::ServerProcess dataServer;
    if (!dataServer.start(tool, {QStringLiteral("--data"), site, QStringLiteral("--db"),
                                 temp.filePath(QStringLiteral("reports.sqlite"))})) {
        std::fprintf(stderr, "limu-dataserver did not start\n");
        return 1;
    }
    const QString exported = temp.filePath(QStringLiteral("static"));
    QProcess exporter;
    exporter.start(tool, {QStringLiteral("--data"), site, QStringLiteral("--export"), exported});
    exporter.waitForFinished(60000);
    const QString tls = temp.filePath(QStringLiteral("tls"));
    QDir().mkpath(tls);
    test::TestCertificates certificates;
    test::NginxServer nginx;
    if (exporter.exitCode() != 0 ||
        !test::WriteFile(exported + QStringLiteral("/plsplm/large.txt"), large) ||
        !test::MakeTestCertificates(tls, &certificates) ||
        !nginx.start(ShippedConfig, {exported, tls, dataServer.port()})) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }

    const Case cases[] = {
        {"8 KB receive buffer, set once connected", Buffer::SetOnceConnected, 8192},
        {"4 KB receive buffer, set once connected", Buffer::SetOnceConnected, 4096},
        {"8 KB receive buffer, set before connecting", Buffer::SetBeforeConnecting, 8192},
        {"the system's receive buffer", Buffer::SystemDefault, 0},
    };
    // The server reads and compresses the file on its first request: not part of a figure.
    FetchFile(dataServer.port(), cases[3]);
    FetchFile(nginx.httpPort(), cases[3]);
    std::printf("%s, a %lld-byte file over http on loopback, median of %d fetches, each cut off "
                "after %d s\n\n",
                qPrintable(tool), qint64(FileBytes), Runs, LimitMs / 1000);
    std::printf(
        "| client | limu-dataserver | nginx | limu-dataserver / nginx |\n|---|---|---|---|\n");
    for (const Case& how : cases) {
        const Figure ours = Measure(dataServer.port(), how);
        const Figure theirs = Measure(nginx.httpPort(), how);
        std::printf("| %s | %s | %s | %.2g |\n", how.name, qPrintable(Shown(ours)),
                    qPrintable(Shown(theirs)), ours.seconds / theirs.seconds);
        std::fflush(stdout);
    }
    return 0;
}
