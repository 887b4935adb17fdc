#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <chrono>

namespace limu::tools {

// One wrong-category report as the program sends it: errlm.asp?id=&lmid=&ws=s&f=
struct Report {
    QString itemId;
    QString categoryId; // may be empty: the item page could not be read
    QString ws;
    QString kind; // "1" no category, "2" wrong category
    QDateTime receivedAt;
};

struct ReportCheck {
    bool ok = false;
    QString reason; // why a report was refused
    Report report;
};

// The longest item id taken: ids are decimal numbers, and the marketplace's have 12 digits.
inline constexpr qsizetype MaxItemIdLength = 20;
inline constexpr qsizetype MaxCategoryIdLength = 200;

// Takes a report only with a decimal, non-zero item id of at most MaxItemIdLength digits, ws
// "s" and f "1" or "2"; the category id is kept as sent, up to MaxCategoryIdLength characters
// and without control characters.
ReportCheck CheckReport(const QUrlQuery& query);

// Where reports are kept: an SQLite file (a path), or a PostgreSQL database named by a URL,
// "postgresql://user@host:port/database?sslmode=require" (the password from the URL, or as
// libpq finds it: PGPASSWORD or ~/.pgpass).
bool IsPostgresqlAddress(const QString& location);
QString ShownLocation(const QString& location); // without a password

// How long reports wait for another writer's lock (a maker's query, a second server on the
// same database) before they are refused: long enough for a short query, short against the
// program's own wait for the answer, so that it can send the report again.
inline constexpr std::chrono::milliseconds ReportLockWait{2000};

enum class BatchOutcome {
    Committed,    // the transaction is in; rows refused one by one are named in refused
    LockTimedOut, // another writer kept the lock past the deadline: nothing stored
    Failed,       // nothing stored: error says why
};

struct BatchResult {
    BatchOutcome outcome = BatchOutcome::Failed;
    QString error;       // empty once committed
    QStringList refused; // once committed, one per report: empty when its row is in, else why not
};

// Reports in the table reports(row, item_id, category_id, ws, kind, received_at), written
// through parameterised statements only, every value as it was sent. add() answers only once
// its transaction is committed or known not to be, so a caller acknowledges nothing that a
// crash could lose and refuses nothing that could still be stored. One store serves one thread.
class ReportStore {
public:
    explicit ReportStore(const QString& location);
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    bool isOpen() const { return open_; }
    QString error() const { return error_; }
    QString location() const { return location_; }

    // Stores the reports in one transaction, waiting for another writer's lock until lockBy
    // at most; once the lock is taken the transaction runs to its end.
    BatchResult add(const QList<Report>& reports, QDeadlineTimer lockBy);
    QList<Report> all();
    qsizetype count();

private:
    QSqlDatabase database() const;
    bool connect();
    bool createTable();
    QSqlError lock(QDeadlineTimer lockBy);
    QString insert(const Report& report);
    BatchResult fail(BatchOutcome outcome, const QSqlError& error);

    QString location_;
    QString connection_;
    QString error_;
    bool postgresql_ = false;
    bool open_ = false;
};

} // namespace limu::tools
