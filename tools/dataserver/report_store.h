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

// Takes a report only with a decimal, non-zero item id, ws "s" and f "1" or "2"; the category
// id is kept as sent, up to a bounded length.
ReportCheck CheckReport(const QUrlQuery& query);

// Reports in an SQLite file. add() returns true only once the row is committed, so a caller
// acknowledges nothing that a crash could lose.
class ReportStore {
public:
    explicit ReportStore(const QString& path);
    ~ReportStore();
    ReportStore(const ReportStore&) = delete;
    ReportStore& operator=(const ReportStore&) = delete;

    bool isOpen() const { return open_; }
    QString error() const { return error_; }
    QString path() const { return path_; }

    bool add(const Report& report);
    QList<Report> all();
    qsizetype count();

private:
    QSqlDatabase database() const;

    QString path_;
    QString connection_;
    QString error_;
    bool open_ = false;
};

} // namespace limu::tools
