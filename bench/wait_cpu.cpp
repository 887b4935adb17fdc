// CPU used by the process while FetchPage waits ten seconds for a loopback server's answer.
// The wait sleeps on the reply and on the end of its limit, so it should cost next to
// nothing; the figure includes the in-process server and the network thread.
#include "base/session.h"
#include "net/fetch_page.h"
#include "tests/support/test_http_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    limu::Session session;
    limu::test::TestHttpServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 2;
    }
    limu::test::HttpResponse slow = limu::test::HttpResponse::gbk(QStringLiteral("answer"));
    slow.delayMs = 10 * 1000;
    server.route("/slow", slow);

    QString address = server.url(QStringLiteral("/slow"));
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = CpuSeconds();
    const QString page = limu::FetchPage(session, address, limu::WaitMode::OneMinute).text;
    const double cpu = CpuSeconds() - cpuBefore;
    const double seconds = double(wall.elapsed()) / 1000.0;

    std::printf("wait: %.2f s wall, %.4f s CPU (%.3f%% of one core), requests: %d, page: %s\n",
                seconds, cpu, 100.0 * cpu / seconds, server.total(),
                page == QStringLiteral("answer") ? "ok" : "WRONG");
    return page == QStringLiteral("answer") && server.total() == 1 ? 0 : 1;
}
