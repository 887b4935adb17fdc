// Linked into login_memory beside the program's own main(): memory of the program and of the
// processes it started (the browser process and the web engine's below it), with the program
// idle after start-up, with the login window open on a loaded page, 5 s after that window was
// closed, and once the browser process has ended after its idle spell; then the window is
// opened once more, and must load again. The data server and the login page come from a
// loopback server inside the process. Prints one line:
//   "<idle> <open> <closed 5 s> <process ended> <reopened>", each "<MB of all the
//   processes>/<processes>(<MB of the program's own process>)",
// and ends with 0 when every step was reached.
#include "app/main_window.h"
#include "limu/config.h"
#include "login/browser_helper.h"
#include "query/server_protocol.h"
#include "tests/support/test_http_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using limu::test::HttpResponse;

// The resident memory of this process and every process below it, from /proc (pages shared
// between them are counted in each, as a process monitor shows them).
QString TreeMemory() {
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> residentKb;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!number || !status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            long long value = 0;
            if (std::sscanf(line.constData(), "PPid: %lld", &value) == 1)
                parentOf.insert(pid, value);
            else if (std::sscanf(line.constData(), "VmRSS: %lld", &value) == 1)
                residentKb.insert(pid, value);
        }
    }
    const qint64 self = getpid();
    qint64 kb = 0;
    int processes = 0;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 pid = it.key();
        while (pid > 1 && pid != self)
            pid = parentOf.value(pid, 0);
        if (pid == self) {
            kb += residentKb.value(it.key());
            ++processes;
        }
    }
    return QStringLiteral("%1/%2(%3)")
        .arg(double(kb) / 1024.0, 0, 'f', 1)
        .arg(processes)
        .arg(double(residentKb.value(self)) / 1024.0, 0, 'f', 1);
}

limu::MainWindow* ShownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<limu::MainWindow*>(widget);
        if (window && window->isVisible())
            return window;
    }
    return nullptr;
}

limu::BrowserHelper& Browser() {
    return limu::BrowserHelper::of(ShownMainWindow()->session());
}

// Set when the login page in the browser process has loaded (its onload asks for /loaded).
bool loginPageLoaded = false;

// Runs then() once ready() holds, testing every 50 ms; ends the program after a minute.
void When(std::function<bool()> ready, std::function<void()> then) {
    auto* timer = new QTimer(qApp);
    auto* limit = new QTimer(timer);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, qApp, [] {
        std::fprintf(stderr, "login_memory: a step did not come within a minute\n");
        QApplication::exit(1);
    });
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, ready, then] {
        if (!ready())
            return;
        timer->deleteLater();
        then();
    });
    timer->start(50);
    limit->start(60000);
}

// Some seconds for the engine to settle (or end what it ends) before a reading.
void After(int ms, std::function<void()> then) {
    QTimer::singleShot(ms, qApp, then);
}

bool LoginPageLoaded() {
    return loginPageLoaded;
}

void OpenTheLoginWindow() {
    loginPageLoaded = false;
    ShownMainWindow()->controls().Command4->click();
}

using Readings = std::shared_ptr<QStringList>; // lives as long as the last step

// A second after ready() holds, the memory of the whole tree, then the next step.
void ReadWhen(std::function<bool()> ready, const Readings& readings, std::function<void()> next) {
    When(std::move(ready), [readings, next] {
        After(1000, [readings, next] {
            readings->append(TreeMemory());
            next();
        });
    });
}

// Opens the login window, and reads once its page has loaded.
void OpenAndRead(const Readings& readings, std::function<void()> next) {
    OpenTheLoginWindow();
    ReadWhen(LoginPageLoaded, readings, std::move(next));
}

void CloseAndRead(const Readings& readings) {
    // Closed as by its close box; the browser process ends after its idle spell.
    auto ended = std::make_shared<bool>(false);
    QObject::connect(&Browser(), &limu::BrowserHelper::ended, qApp, [ended] { *ended = true; });
    Browser().closeLogin();
    After(5000, [readings] { readings->append(TreeMemory()); });
    ReadWhen([ended] { return *ended; }, readings,
             [readings] {
                 OpenAndRead(readings, [readings] {
                     std::printf("%s\n", qPrintable(readings->join(u' ')));
                     std::fflush(stdout);
                     Browser().closeLogin();
                     After(500, [] { QApplication::exit(0); });
                 });
             });
}

// Idle, the window open, 5 s after it closed, the browser process ended, open again.
void Measure() {
    const auto readings = std::make_shared<QStringList>();
    ReadWhen(ShownMainWindow, readings,
             [readings] { OpenAndRead(readings, [readings] { CloseAndRead(readings); }); });
}

void InstallBenchHook() {
    auto* server = new limu::test::TestHttpServer(QCoreApplication::instance());
    if (!server->listen()) {
        std::fprintf(stderr, "login_memory: no loopback port\n");
        std::exit(1);
    }
    server->route(QByteArray("/") + limu::protocol::ProbePath.data(),
                  HttpResponse::gbk(limu::protocol::ProbeMarker));
    server->route(QByteArray("/") + limu::protocol::VersionPath.data(),
                  HttpResponse::gbk(limu::config::ProgramVersion));
    server->route("/loaded", [](const limu::test::HttpRequest&) {
        loginPageLoaded = true;
        return HttpResponse::utf8(QString());
    });
    server->route("/login", HttpResponse::utf8(QStringLiteral(
                                "<html><head><title>登录</title></head>"
                                "<body onload=\"fetch('/loaded')\"><form>"
                                "<input name=u><input name=p type=password><button>登录</button>"
                                "</form></body></html>")));
    limu::config::Active().FirstServerBase = server->base();
    limu::config::Active().SecondServerBase = server->base();
    limu::config::Active().LoginPageAddress = server->url(QStringLiteral("/login"));
    QTimer::singleShot(0, qApp, Measure);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallBenchHook)
