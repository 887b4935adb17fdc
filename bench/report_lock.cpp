// Reports while another process holds the SQLite write lock of limu-dataserver's store: when
// each report is answered, counted from its own sending, and whether what was acknowledged is
// what was stored. Three cases on one server: one report alone under the lock (the baseline: its
// refusal time is the store's wait), many reports at once under a long lock, and a stream of
// reports across the lock's end. Given a second limu-dataserver (another build), it runs the
// same cases on it too. Bounded in count and time; every server is started here.
//
// Usage: report_lock [lock seconds, default 70] [reports at once, default 40] [other server]
#include "query/server_protocol.h"
#include "tests/tools/raw_get.h"
#include "tests/tools/sample_site.h"
#include "tests/tools/server_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace limu;

namespace {

const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);
constexpr qint64 RefusalBoundMs = 2500; // the store's 2 s wait and a margin

struct Sent {
    QByteArray id;
    std::unique_ptr<QTcpSocket> socket;
    QElapsedTimer clock;
    QByteArray received;
    qint64 answeredMs = -1;

    int status() const { return received.startsWith("HTTP/1.1 ") ? received.mid(9, 3).toInt() : 0; }
    bool taken() const {
        return test::FromGbk(received.mid(received.indexOf("\r\n\r\n") + 4))
            .contains(protocol::ReportTakenMarker);
    }
};

using Reports = std::vector<std::unique_ptr<Sent>>;

void Send(Reports* reports, quint16 port, qint64 id) {
    auto report = std::make_unique<Sent>();
    Sent* sent = report.get();
    sent->id = QByteArray::number(id);
    sent->socket = std::make_unique<QTcpSocket>();
    QObject::connect(sent->socket.get(), &QTcpSocket::readyRead, sent->socket.get(),
                     [sent] { sent->received += sent->socket->readAll(); });
    QObject::connect(sent->socket.get(), &QTcpSocket::disconnected, sent->socket.get(),
                     [sent] { sent->answeredMs = sent->clock.elapsed(); });
    sent->socket->connectToHost(QHostAddress::LocalHost, port);
    sent->socket->write("GET /errlm.asp?id=" + sent->id +
                        "&lmid=50010850&ws=s&f=2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    sent->clock.start();
    reports->push_back(std::move(report));
}

bool AllAnswered(const Reports& reports) {
    return std::all_of(reports.begin(), reports.end(),
                       [](const auto& report) { return report->answeredMs >= 0; });
}

class Store {
public:
    explicit Store(const QString& file) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(file);
        db.open();
    }
    ~Store() { QSqlDatabase::removeDatabase(Name); }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool lock() { return QSqlQuery(db()).exec(QStringLiteral("BEGIN IMMEDIATE")); }
    bool unlock() { return QSqlQuery(db()).exec(QStringLiteral("COMMIT")); }
    // How many rows each id has.
    int rows(const QByteArray& id) {
        QSqlQuery count(db());
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM reports WHERE item_id = ?"));
        count.addBindValue(QString::fromLatin1(id));
        return count.exec() && count.next() ? count.value(0).toInt() : -1;
    }

private:
    static QSqlDatabase db() { return QSqlDatabase::database(Name); }
    static inline const QString Name = QStringLiteral("bench");
};

struct Figures {
    int sent = 0;
    int refused = 0;
    int refusedLate = 0; // later than RefusalBoundMs after it was sent
    int taken = 0;
    int unanswered = 0;
    int refusedButStored = 0;
    int takenNotOnce = 0; // acknowledged and stored other than once
    qint64 medianRefusalMs = -1;
    qint64 longestRefusalMs = -1;
    qint64 longestAnswerMs = -1;
};

// Sends one more report once every one is answered, so that the server has done with all of
// them, then counts the rows.
Figures Count(const Reports& reports, quint16 port, Store* store) {
    test::RawGet(port, "/errlm.asp?id=9&lmid=1&ws=s&f=1");
    Figures figures;
    std::vector<qint64> refusals;
    for (const auto& report : reports) {
        ++figures.sent;
        const int rows = store->rows(report->id);
        if (report->answeredMs < 0) {
            ++figures.unanswered;
            continue;
        }
        figures.longestAnswerMs = std::max(figures.longestAnswerMs, report->answeredMs);
        if (report->taken()) {
            ++figures.taken;
            figures.takenNotOnce += rows == 1 ? 0 : 1;
        } else {
            ++figures.refused;
            refusals.push_back(report->answeredMs);
            figures.refusedLate += report->answeredMs > RefusalBoundMs ? 1 : 0;
            figures.refusedButStored += rows == 0 ? 0 : 1;
        }
    }
    if (!refusals.empty()) {
        std::sort(refusals.begin(), refusals.end());
        figures.medianRefusalMs = refusals[refusals.size() / 2];
        figures.longestRefusalMs = refusals.back();
    }
    return figures;
}

void Print(const char* server, const char* what, const Figures& f) {
    std::printf("| %s | %s | %d | %d (%d after %.1f s) | %.1f s / %.1f s | %d | %d | %.1f s | %d "
                "| %d |\n",
                server, what, f.sent, f.refused, f.refusedLate, double(RefusalBoundMs) / 1000,
                double(f.medianRefusalMs) / 1000, double(f.longestRefusalMs) / 1000, f.taken,
                f.unanswered, double(f.longestAnswerMs) / 1000, f.refusedButStored, f.takenNotOnce);
    std::fflush(stdout);
}

bool Run(const char* name, const QString& program, int lockSeconds, int together) {
    QTemporaryDir temp;
    const QString site = temp.filePath(QStringLiteral("site"));
    const QString db = temp.filePath(QStringLiteral("reports.sqlite"));
    test::ServerProcess server;
    if (!test::WriteSampleSite(site) ||
        !server.start(program, {QStringLiteral("--data"), site, QStringLiteral("--db"), db})) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return false;
    }
    test::RawGet(server.port(), "/errlm.asp?id=1&lmid=1&ws=s&f=1"); // makes the table
    Store store(db);
    qint64 id = 1000;

    // One report alone, the lock held until it is answered.
    if (!store.lock())
        return false;
    Reports alone;
    Send(&alone, server.port(), id++);
    static_cast<void>(
        QTest::qWaitFor([&] { return AllAnswered(alone); }, 120000)); // the unanswered are counted
    store.unlock();
    Print(name, "one alone, under the lock until answered", Count(alone, server.port(), &store));

    // Many at once under a long lock.
    store.lock();
    Reports atOnce;
    QElapsedTimer locked;
    locked.start();
    for (int i = 0; i < together; ++i)
        Send(&atOnce, server.port(), id++);
    QTest::qWait(int(qMax<qint64>(0, lockSeconds * 1000LL - locked.elapsed())));
    store.unlock();
    static_cast<void>(
        QTest::qWaitFor([&] { return AllAnswered(atOnce); }, 240000)); // the unanswered are counted
    const QByteArray what = QByteArray::number(together) + " at once, under a lock of " +
                            QByteArray::number(lockSeconds) + " s";
    Print(name, what.constData(), Count(atOnce, server.port(), &store));

    // A stream across the lock's end: one report each 100 ms for 6 s, the lock gone after 3 s.
    store.lock();
    Reports stream;
    QElapsedTimer streaming;
    streaming.start();
    bool unlocked = false;
    while (streaming.elapsed() < 6000) {
        Send(&stream, server.port(), id++);
        QTest::qWait(100);
        if (!unlocked && streaming.elapsed() >= 3000)
            unlocked = store.unlock();
    }
    static_cast<void>(
        QTest::qWaitFor([&] { return AllAnswered(stream); }, 240000)); // the unanswered are counted
    Print(name, "one each 100 ms for 6 s, a lock of the first 3 s",
          Count(stream, server.port(), &store));
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int lockSeconds = arguments.size() > 1 ? qBound(3, arguments[1].toInt(), 300) : 70;
    const int together = arguments.size() > 2 ? qBound(1, arguments[2].toInt(), 200) : 40;
    std::printf("Times from each report's sending to its answer; a refusal is the 503 without "
                "the success text.\n\n");
    std::printf("| server | reports | sent | refused | refusals: median / longest | taken | "
                "unanswered | longest answer | refused, yet stored | taken, not stored once |\n"
                "|---|---|---|---|---|---|---|---|---|---|\n");
    if (!Run("this build", ServerTool, lockSeconds, together))
        return 1;
    if (arguments.size() > 3 && !Run("other", arguments[3], lockSeconds, together))
        return 1;
    return 0;
}
