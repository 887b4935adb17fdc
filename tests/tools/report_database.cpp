#include "tests/tools/report_database.h"

#include <QSqlQuery>
#include <QTest>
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

void AddValuesStoredAsSentRows() {
    QTest::addColumn<QByteArray>("lmid");
    QTest::addColumn<QString>("stored");
    const QChar mark(0xFEFF);
    QTest::newRow("leading byte-order mark")
        << QByteArray("%EF%BB%BF9102") << QString(mark) + QStringLiteral("9102");
    QTest::newRow("two leading byte-order marks")
        << QByteArray("%EF%BB%BF%EF%BB%BF9102") << QString(2, mark) + QStringLiteral("9102");
    QTest::newRow("byte-order mark inside")
        << QByteArray("91%EF%BB%BF02") << QStringLiteral("91") + mark + QStringLiteral("02");
}

} // namespace limu::test
