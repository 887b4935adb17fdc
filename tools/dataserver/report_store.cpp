#include "tools/dataserver/report_store.h"

#include "tools/common/decimal.h"

#include <QSqlQuery>
#include <QStringDecoder>
#include <QUrl>
#include <QVariant>
#include <atomic>

namespace limu::tools {

namespace {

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

// Qt hands SQLite a QString as UTF-16, and SQLite takes a leading U+FEFF of UTF-16 for a
// byte-order mark: it drops it, and a leading U+FFFE swaps the bytes of every character after
// it. UTF-8 bytes cast to text are stored as they are.
const QString SqliteInsert =
    QStringLiteral("INSERT INTO reports (item_id, category_id, ws, kind, received_at) VALUES"
                   " (CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT),"
                   " CAST(? AS TEXT))");
const QString PostgresqlInsert =
    QStringLiteral("INSERT INTO reports (item_id, category_id, ws, kind, received_at)"
                   " VALUES (?, ?, ?, ?, ?)");
// Read back as bytes, decoded keeping a leading U+FEFF: Qt drops it from PostgreSQL's text, and
// SQLite turns U+FFFE into U+FFFD on its way to UTF-16.
const QString SqliteSelect =
    QStringLiteral("SELECT CAST(item_id AS BLOB), CAST(category_id AS BLOB), CAST(ws AS BLOB),"
                   " CAST(kind AS BLOB), received_at FROM reports ORDER BY row");
const QString PostgresqlSelect =
    QStringLiteral("SELECT convert_to(item_id, 'UTF8'), convert_to(category_id, 'UTF8'),"
                   " convert_to(ws, 'UTF8'), convert_to(kind, 'UTF8'), received_at"
                   " FROM reports ORDER BY row");

QSqlError Run(const QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    query.exec(statement);
    return query.lastError();
}

// SQLite's SQLITE_BUSY and SQLITE_LOCKED (with their extended codes), PostgreSQL's
// lock_not_available.
bool IsLockTimeout(const QSqlError& error, bool postgresql) {
    if (postgresql)
        return error.nativeErrorCode() == QLatin1String("55P03");
    const int code = error.nativeErrorCode().toInt() & 0xFF;
    return code == 5 || code == 6;
}

// Whole milliseconds, rounded up: a wait of that long has reached the deadline.
qint64 MsLeft(QDeadlineTimer deadline) {
    const qint64 ns = deadline.remainingTimeNSecs();
    return ns <= 0 ? 0 : (ns + 999'999) / 1'000'000;
}

QString Utf8Text(const QVariant& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes.toByteArray());
}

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
    if (!db.isValid()) {
        error_ = QStringLiteral("the Qt SQL driver for %1 is missing")
                     .arg(postgresql_ ? QStringLiteral("PostgreSQL (QPSQL)")
                                      : QStringLiteral("SQLite (QSQLITE)"));
        return;
    }
    if (postgresql_) {
        const QUrl url(location);
        if (!url.isValid() || url.path().size() < 2) {
            error_ = QStringLiteral("expected postgresql://user@host:port/database");
            return;
        }
        db.setHostName(url.host());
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
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ReportLockWait.count()));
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

QSqlError ReportStore::lock(QDeadlineTimer lockBy) {
    const QSqlDatabase db = database();
    const qint64 ms = MsLeft(lockBy);
    if (!postgresql_) {
        // SQLite's busy handler sleeps while another writer holds the lock, up to the time left.
        const QSqlError error = Run(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
        return error.isValid() ? error : Run(db, QStringLiteral("BEGIN IMMEDIATE"));
    }
    QSqlError error = Run(db, QStringLiteral("BEGIN"));
    if (error.isValid())
        return error;
    // The lock an insert takes, taken first so that only this statement waits; a lock_timeout of
    // 0 would wait for ever.
    error = Run(db, QStringLiteral("SET LOCAL lock_timeout = %1").arg(qMax<qint64>(1, ms)));
    if (!error.isValid())
        error = Run(db, QStringLiteral("LOCK TABLE reports IN ROW EXCLUSIVE MODE"));
    if (error.isValid())
        Run(db, QStringLiteral("ROLLBACK"));
    return error;
}

BatchResult ReportStore::fail(BatchOutcome outcome, const QSqlError& error) {
    error_ = error.text();
    // The server may have gone (a restart, a lost network): the next report connects anew.
    if (postgresql_ && outcome == BatchOutcome::Failed)
        database().close();
    return {outcome, error_, {}};
}

BatchResult ReportStore::add(const QList<Report>& reports, QDeadlineTimer lockBy) {
    if (!open_ || !connect())
        return {BatchOutcome::Failed, error_, {}};
    const QSqlError locked = lock(lockBy);
    if (locked.isValid()) {
        return fail(IsLockTimeout(locked, postgresql_) ? BatchOutcome::LockTimedOut
                                                       : BatchOutcome::Failed,
                    locked);
    }
    const QSqlDatabase db = database();
    const auto rollBack = [this, &db](const QSqlError& error) {
        Run(db, QStringLiteral("ROLLBACK"));
        return fail(BatchOutcome::Failed, error);
    };
    QSqlQuery insert(db);
    if (!insert.prepare(postgresql_ ? PostgresqlInsert : SqliteInsert))
        return rollBack(insert.lastError());
    BatchResult result;
    result.outcome = BatchOutcome::Committed;
    for (const Report& report : reports) {
        const QDateTime receivedAt = report.receivedAt.toUTC();
        for (const QString& value : {report.itemId, report.categoryId, report.ws, report.kind}) {
            if (postgresql_)
                insert.addBindValue(value);
            else
                insert.addBindValue(value.toUtf8());
        }
        if (postgresql_)
            insert.addBindValue(receivedAt);
        else
            insert.addBindValue(receivedAt.toString(Qt::ISODateWithMs).toUtf8());
        // A row refused on its own (a maker's trigger or constraint) leaves the others in.
        QSqlError error = Run(db, QStringLiteral("SAVEPOINT report"));
        if (!error.isValid() && insert.exec()) {
            result.refused.append(QString());
        } else if (!error.isValid()) {
            result.refused.append(insert.lastError().text());
            error = Run(db, QStringLiteral("ROLLBACK TO SAVEPOINT report"));
        }
        if (!error.isValid())
            error = Run(db, QStringLiteral("RELEASE SAVEPOINT report"));
        if (error.isValid())
            return rollBack(error);
    }
    const QSqlError committed = Run(db, QStringLiteral("COMMIT"));
    if (committed.isValid()) {
        // SQLite keeps a transaction whose COMMIT found the file busy; it ends here, unstored.
        Run(db, QStringLiteral("ROLLBACK"));
        return fail(IsLockTimeout(committed, postgresql_) ? BatchOutcome::LockTimedOut
                                                          : BatchOutcome::Failed,
                    committed);
    }
    return result;
}

QList<Report> ReportStore::all() {
    QList<Report> reports;
    if (!open_ || !connect())
        return reports;
    QSqlQuery select(database());
    if (!select.exec(postgresql_ ? PostgresqlSelect : SqliteSelect))
        return reports;
    const auto text = [&select](int column) { return Utf8Text(select.value(column)); };
    while (select.next()) {
        Report report;
        report.itemId = text(0);
        report.categoryId = text(1);
        report.ws = text(2);
        report.kind = text(3);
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
