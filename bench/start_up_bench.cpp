// Start-up from outside: each program given is started afresh, in turn, `runs` times over
// (alternating, so that the machine's load falls on all alike), against one loopback data
// server that answers the probe and the version file as the maker's server does. Each program
// prints "<ms to its window's first paint> <resident bytes> <threads>" and ends
// (start_up_report.h); the server notes when its first request arrived. Prints the medians and
// their ratios to the first program, the baseline.
// Usage: start_up_bench <runs> <name>=<program>[,<argument>] ...
#include "bench/start_up_report.h"
#include "limu/config.h"
#include "query/server_protocol.h"
#include "tests/support/test_http_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using limu::test::HttpRequest;
using limu::test::HttpResponse;

struct Program {
    QString name;
    QString path;
    QStringList arguments;
    std::vector<double> shownMs, probeMs, residentMb, threads;
    int failures = 0;
};

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One start: true when the program reported.
bool RunOnce(Program& program, limu::test::TestHttpServer& server, long long& firstRequestNs) {
    firstRequestNs = 0;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LIMU_BENCH_SERVER"), server.base());
    const long long launchedNs = limu::bench::RealTimeNs();
    environment.insert(QStringLiteral("LIMU_BENCH_LAUNCHED_NS"), QString::number(launchedNs));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(program.path, program.arguments);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    double shown = 0, bytes = 0, threads = 0;
    const QByteArray line = process.readAllStandardOutput().trimmed();
    if (std::sscanf(line.constData(), "%lf %lf %lf", &shown, &bytes, &threads) != 3 ||
        firstRequestNs == 0) {
        ++program.failures;
        return false;
    }
    program.shownMs.push_back(shown);
    program.probeMs.push_back(double(firstRequestNs - launchedNs) / 1e6);
    program.residentMb.push_back(bytes / 1048576.0);
    program.threads.push_back(threads);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: start_up_bench <runs> <name>=<program>[,<argument>] ...\n");
        return 2;
    }
    const int runs = arguments[1].toInt();
    std::vector<Program> programs;
    for (qsizetype at = 2; at < arguments.size(); ++at) {
        const qsizetype equals = arguments[at].indexOf(u'=');
        QStringList command = arguments[at].mid(equals + 1).split(u',');
        Program program;
        program.name = arguments[at].left(equals);
        program.path = command.takeFirst();
        program.arguments = command;
        programs.push_back(program);
    }

    limu::test::TestHttpServer server;
    if (!server.listen()) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }
    long long firstRequestNs = 0;
    QObject::connect(&server, &limu::test::TestHttpServer::requestReceived, &server,
                     [&firstRequestNs](const HttpRequest&) {
                         if (firstRequestNs == 0)
                             firstRequestNs = limu::bench::RealTimeNs();
                     });
    const QByteArray probePath = QByteArray("/") + limu::protocol::ProbePath.data();
    const QByteArray versionPath = QByteArray("/") + limu::protocol::VersionPath.data();
    server.route(probePath, HttpResponse::gbk(limu::protocol::ProbeMarker));
    server.route(versionPath, HttpResponse::gbk(limu::config::ProgramVersion));

    for (int run = 0; run < runs; ++run)
        for (Program& program : programs)
            RunOnce(program, server, firstRequestNs);

    // Every start of the program asks for the probe and the version file once, the bare
    // window for the probe alone: anything else means a start went another way.
    std::printf("requests: %d for the probe, %d for the version file, %d others\n",
                server.count(probePath), server.count(versionPath),
                server.total() - server.count(probePath) - server.count(versionPath));
    const Program& base = programs.front();
    const double baseShown = Median(base.shownMs), baseProbe = Median(base.probeMs),
                 baseMb = Median(base.residentMb), baseThreads = Median(base.threads);
    std::printf("platform %s, median of %d starts each, alternating; ratios to %s\n",
                qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("(default)"))
                    .toLocal8Bit()
                    .constData(),
                runs, base.name.toLocal8Bit().constData());
    std::printf("%-26s %9s %9s %9s %8s   %s\n", "program", "shown ms", "probe ms", "RSS MB",
                "threads", "ratios: shown, probe, RSS, threads");
    for (const Program& program : programs) {
        const double shown = Median(program.shownMs), probe = Median(program.probeMs),
                     mb = Median(program.residentMb), threads = Median(program.threads);
        std::printf("%-26s %9.1f %9.1f %9.1f %8.0f   %.2fx %.2fx %.2fx %.2fx", //
                    program.name.toLocal8Bit().constData(), shown, probe, mb, threads,
                    shown / baseShown, probe / baseProbe, mb / baseMb, threads / baseThreads);
        if (program.failures)
            std::printf("   (%d of %d starts failed)", program.failures, runs);
        std::printf("\n");
    }
    return 0;
}
