#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QUrlQuery>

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

// Reports in the table reports(row, item_id, category_id, ws, kind, received_at), written
// through parameterised statements only. add() returns true only once the row is committed,
// so a caller acknowledges nothing that a crash could lose. One store serves one thread.
class ReportStore {
public:
    explicit ReportStore(const QString& location);
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    bool isOpen() const { return open_; }
    QString error() const { return error_; }
    QString location() const { return location_; }

    bool add(const Report& report);
    QList<Report> all();
    qsizetype count();

private:
    QSqlDatabase database() const;
    bool connect();
    bool createTable();

    QString location_;
    QString connection_;
    QString error_;
    bool postgresql_ = false;
    bool open_ = false;
};

} // namespace limu::tools
