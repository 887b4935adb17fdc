#include "tools/dataserver/report_store.h"

#include "tools/common/decimal.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace limu::tools {

namespace {

constexpr qsizetype MaxItemIdLength = 20;
constexpr qsizetype MaxCategoryIdLength = 200;

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("limu-reports-%1").arg(++counter);
}

} // namespace

ReportCheck CheckReport(const QUrlQuery& query) {
    ReportCheck check;
    auto value = [&query](const char* key) {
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
    else if (report.ws != QLatin1String("s"))
        check.reason = QStringLiteral("ws 应为 s");
    else if (report.kind != QLatin1String("1") && report.kind != QLatin1String("2"))
        check.reason = QStringLiteral("f 应为 1 或 2");
    else
        check.ok = true;
    return check;
}

ReportStore::ReportStore(const QString& path)
    : path_(path)
    , connection_(NextConnectionName()) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(path);
    if (!db.open()) {
        error_ = db.lastError().text();
        return;
    }
    QSqlQuery create(db);
    if (!create.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS reports ("
                                    " row INTEGER PRIMARY KEY AUTOINCREMENT,"
                                    " item_id TEXT NOT NULL,"
                                    " category_id TEXT NOT NULL,"
                                    " ws TEXT NOT NULL,"
                                    " kind TEXT NOT NULL,"
                                    " received_at TEXT NOT NULL)"))) {
        error_ = create.lastError().text();
        return;
    }
    open_ = true;
}

ReportStore::~ReportStore() {
    {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QSqlDatabase ReportStore::database() const {
    return QSqlDatabase::database(connection_, false);
}

bool ReportStore::add(const Report& report) {
    if (!open_)
        return false;
    QSqlQuery insert(database());
    insert.prepare(
        QStringLiteral("INSERT INTO reports (item_id, category_id, ws, kind, received_at)"
                       " VALUES (?, ?, ?, ?, ?)"));
    insert.addBindValue(report.itemId);
    insert.addBindValue(report.categoryId);
    insert.addBindValue(report.ws);
    insert.addBindValue(report.kind);
    insert.addBindValue(report.receivedAt.toUTC().toString(Qt::ISODateWithMs));
    // Outside a transaction SQLite commits each statement before exec() returns.
    if (!insert.exec()) {
        error_ = insert.lastError().text();
        return false;
    }
    return true;
}

QList<Report> ReportStore::all() {
    QList<Report> reports;
    if (!open_)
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
        report.receivedAt = QDateTime::fromString(select.value(4).toString(), Qt::ISODateWithMs);
        reports.append(report);
    }
    return reports;
}

qsizetype ReportStore::count() {
    if (!open_)
        return 0;
    QSqlQuery select(database());
    if (!select.exec(QStringLiteral("SELECT COUNT(*) FROM reports")) || !select.next())
        return 0;
    return select.value(0).toLongLong();
}

} // namespace limu::tools
