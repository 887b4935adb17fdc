/*
 * Checks incoming reports and keeps them in SQLite or PostgreSQL through one named Qt SQL
 * connection. The constructor picks the driver from the location, opens the connection and makes
 * sure the table exists; only then is open_ set, and add(), all() and count() do nothing without
 * it. Each of those calls connect() first, so a connection closed after a failed PostgreSQL insert
 * is opened again by the next call. Qt ties a connection to the thread that created it, so a store
 * must be made, used and destroyed on one thread.
 */
#include "tools/dataserver/report_store.h"

#include "tools/common/decimal.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <atomic>

namespace limu::tools {

namespace {

// A report waits this long for another writer's lock before it is answered 503: long enough
// for a maker's query, short against the program's own wait for the answer.
constexpr int SqliteBusyTimeoutMs = 2000;
// In seconds, as libpq expects, while the SQLite timeout above is in milliseconds.
constexpr int PostgresqlConnectTimeoutS = 5;

// Looks for Unicode category Cc, which covers C0, DEL and C1, so a line feed sent as %0A is found
// once the query value has been decoded.
bool HasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Qt keeps connections in a process-wide table by name, and adding a name again replaces the
// earlier connection. The atomic counter gives each store its own name even when stores are made
// on different threads.
QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("limu-reports-%1").arg(++counter);
}

// An existing table is left as it is, so a column added here does not reach stores already in use.
// AUTOINCREMENT keeps SQLite from reusing the numbers of deleted rows, so the order by row stays
// the order of arrival.
const QString SqliteTable = QStringLiteral("CREATE TABLE IF NOT EXISTS reports ("
                                           " row INTEGER PRIMARY KEY AUTOINCREMENT,"
                                           " item_id TEXT NOT NULL,"
                                           " category_id TEXT NOT NULL,"
                                           " ws TEXT NOT NULL,"
                                           " kind TEXT NOT NULL,"
                                           " received_at TEXT NOT NULL)");
// Must keep the same column names as the SQLite table, since both share the INSERT and SELECT
// statements. A failed insert can use up a BIGSERIAL number, so row may have gaps and is no count.
const QString PostgresqlTable = QStringLiteral("CREATE TABLE IF NOT EXISTS reports ("
                                               " row BIGSERIAL PRIMARY KEY,"
                                               " item_id TEXT NOT NULL,"
                                               " category_id TEXT NOT NULL,"
                                               " ws TEXT NOT NULL,"
                                               " kind TEXT NOT NULL,"
                                               " received_at TIMESTAMPTZ NOT NULL)");

} // namespace

// Fills the report before judging it, so a refused check still carries what was sent. The tests
// run in order and the first that fails gives the reason. receivedAt is not set here; the caller
// must set it before storing the report.
ReportCheck CheckReport(const QUrlQuery& query) {
    ReportCheck check;
    auto value = [&query](const char* key) {
        // A missing key gives an empty string, and of a repeated key the first value counts.
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    Report& report = check.report;
    report.itemId = value("id");
    report.categoryId = value("lmid");
    report.ws = value("ws");
    report.kind = value("f");
    if (!query.hasQueryItem(QStringLiteral("id")) || report.itemId.isEmpty())
        check.reason = QStringLiteral("缺少商品编号 id");
    else if (!IsDecimal(report.itemId) || report.itemId.size() > MaxItemIdLength)
        check.reason = QStringLiteral("商品编号 id 不是数字");
    else if (report.itemId.count(QLatin1Char('0')) == report.itemId.size())
        check.reason = QStringLiteral("商品编号 id 不能为 0");
    else if (report.categoryId.size() > MaxCategoryIdLength)
        check.reason = QStringLiteral("类目编号 lmid 过长");
    else if (HasControlCharacter(report.categoryId))
        check.reason = QStringLiteral("类目编号 lmid 含控制字符");
    else if (report.ws != QLatin1String("s"))
        check.reason = QStringLiteral("ws 应为 s");
    else if (report.kind != QLatin1String("1") && report.kind != QLatin1String("2"))
        check.reason = QStringLiteral("f 应为 1 或 2");
    else
        check.ok = true;
    return check;
}

// Decides the driver for the whole store. The prefix is compared exactly, and whatever does not
// match is taken as the path of an SQLite file.
bool IsPostgresqlAddress(const QString& location) {
    return location.startsWith(QLatin1String("postgresql://")) ||
           location.startsWith(QLatin1String("postgres://"));
}

QString ShownLocation(const QString& location) {
    if (!IsPostgresqlAddress(location))
        return location;
    return QUrl(location).toDisplayString(QUrl::RemovePassword);
}

ReportStore::ReportStore(const QString& location)
    : location_(location)
    , connection_(NextConnectionName())
    , postgresql_(IsPostgresqlAddress(location)) {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        postgresql_ ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), connection_);
    // This and the early return below leave open_ false with error_ set; the destructor still
    // removes the registered connection.
    if (!db.isValid()) {
        error_ = QStringLiteral("the Qt SQL driver for %1 is missing")
                     .arg(postgresql_ ? QStringLiteral("PostgreSQL (QPSQL)")
                                      : QStringLiteral("SQLite (QSQLITE)"));
        return;
    }
    if (postgresql_) {
        const QUrl url(location);
        // The path includes its leading slash, so "/" alone names no database, while "/limu"
        // becomes "limu" below.
        if (!url.isValid() || url.path().size() < 2) {
            error_ = QStringLiteral("expected postgresql://user@host:port/database");
            return;
        }
        db.setHostName(url.host());
        // QUrl gives -1 when the URL has no port; the driver's default then stays in force.
        if (url.port() > 0)
            db.setPort(url.port());
        db.setUserName(url.userName(QUrl::FullyDecoded));
        db.setPassword(url.password(QUrl::FullyDecoded));
        db.setDatabaseName(url.path(QUrl::FullyDecoded).mid(1));
        // Parameters of the URL (sslmode, sslrootcert...) go to libpq as they are.
        // Notices ("relation already exists") would only clutter the server's log.
        QStringList options = {QStringLiteral("connect_timeout=%1").arg(PostgresqlConnectTimeoutS),
                               QStringLiteral("options='-c client_min_messages=warning'")};
        for (const auto& item : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            options.append(item.first + QLatin1Char('=') + item.second);
        db.setConnectOptions(options.join(QLatin1Char(';')));
    } else {
        db.setDatabaseName(location);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs));
    }
    open_ = connect() && createTable();
}

ReportStore::~ReportStore() {
    {
        // The inner block ends this handle's life before removeDatabase(), which warns of a
        // connection still in use as long as a QSqlDatabase copy exists.
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase ReportStore::database() const {
    return QSqlDatabase::database(connection_, false);
}

bool ReportStore::connect() {
    QSqlDatabase db = database();
    // Already open is the usual case; the work below is done only at the start and after a close.
    if (db.isOpen())
        return true;
    if (!db.open()) {
        error_ = db.lastError().text();
        return false;
    }
    if (!postgresql_) {
        // Readers of the file (the maker's tools) then never hold up a report, nor it them;
        // each commit still reaches the disk before the answer.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // This setting belongs to the connection and not to the file, so it has to be made on each
        // opening.
        pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    }
    return true;
}

bool ReportStore::createTable() {
    QSqlQuery create(database());
    if (create.exec(postgresql_ ? PostgresqlTable : SqliteTable))
        return true;
    // Kept even when the probe below succeeds, so error() may hold text while the store is open:
    // callers must go by isOpen().
    error_ = create.lastError().text();
    // Several servers starting at once on one PostgreSQL database race to create the table;
    // the one that loses finds it there.
    QSqlQuery probe(database());
    // An empty table passes as well, because only the success of the statement counts, not a row.
    return probe.exec(QStringLiteral("SELECT 1 FROM reports LIMIT 1"));
}

bool ReportStore::add(const Report& report) {
    if (!open_ || !connect())
        return false;
    QSqlQuery insert(database());
    insert.prepare(
        QStringLiteral("INSERT INTO reports (item_id, category_id, ws, kind, received_at)"
                       " VALUES (?, ?, ?, ?, ?)"));
    // Values are bound by position and must follow the column order of the INSERT.
    insert.addBindValue(report.itemId);
    insert.addBindValue(report.categoryId);
    insert.addBindValue(report.ws);
    insert.addBindValue(report.kind);
    // PostgreSQL takes the date itself; SQLite gets UTC text with milliseconds, such as
    // 2024-05-01T02:03:04.005Z, which all() parses back with the same format.
    if (postgresql_)
        insert.addBindValue(report.receivedAt.toUTC());
    else
        insert.addBindValue(report.receivedAt.toUTC().toString(Qt::ISODateWithMs));
    // Outside a transaction both databases commit each statement before exec() returns.
    if (!insert.exec()) {
        error_ = insert.lastError().text();
        // The server may have gone (a restart, a lost network): the next report connects anew.
        if (postgresql_)
            database().close();
        return false;
    }
    return true;
}

// Returns the reports in the order they were stored. An empty list can mean an empty table, a
// store that never opened or a query that failed; count() gives 0 in the same cases.
QList<Report> ReportStore::all() {
    QList<Report> reports;
    if (!open_ || !connect())
        return reports;
    QSqlQuery select(database());
    if (!select.exec(QStringLiteral(
            "SELECT item_id, category_id, ws, kind, received_at FROM reports ORDER BY row")))
        return reports;
    while (select.next()) {
        Report report;
        report.itemId = select.value(0).toString();
        report.categoryId = select.value(1).toString();
        report.ws = select.value(2).toString();
        report.kind = select.value(3).toString();
        report.receivedAt =
            postgresql_ ? select.value(4).toDateTime()
                        : QDateTime::fromString(select.value(4).toString(), Qt::ISODateWithMs);
        reports.append(report);
    }
    return reports;
}

qsizetype ReportStore::count() {
    if (!open_ || !connect())
        return 0;
    QSqlQuery select(database());
    if (!select.exec(QStringLiteral("SELECT COUNT(*) FROM reports")) || !select.next())
        return 0;
    return select.value(0).toLongLong();
}

} // namespace limu::tools
