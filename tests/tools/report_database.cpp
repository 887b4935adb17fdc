#include "tests/tools/report_database.h"

#include <QSqlQuery>
#include <QVariant>

namespace limu::test {

QSqlDatabase CheckConnection(const QString& path) {
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("check"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(path);
    }
    if (!db.isOpen())
        db.open();
    return db;
}

qsizetype StoredReportCount(const QString& path) {
    QSqlDatabase db = CheckConnection(path);
    if (!db.isOpen())
        return -1;
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM reports")) || !count.next())
        return -1;
    return count.value(0).toLongLong();
}

} // namespace limu::test
