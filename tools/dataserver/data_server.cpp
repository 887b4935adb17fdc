#include "tools/dataserver/data_server.h"

#include "query/server_protocol.h"
#include "query/table_format.h"
#include "tools/common/gbk.h"
#include "tools/dataserver/data_folder.h"
#include "tools/dataserver/page_gate.h"
#include "tools/dataserver/rule_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTextStream>
#include <QUrl>

namespace limu::tools {

namespace {

const QByteArray GbkText = "text/plain; charset=GBK";

// The program reads these bodies as GBK.
DataAnswer GbkAnswer(int status, const QString& text) {
    bool ok = false;
    DataAnswer answer;
    answer.status = status;
    answer.contentType = GbkText;
    answer.body = EncodeGbk(text, &ok);
    return answer;
}

DataAnswer NotFound() {
    DataAnswer answer;
    answer.status = 404;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = "not found\n";
    return answer;
}

const QStringList& TableNames() {
    static const QStringList names = [] {
        QStringList files = {table_format::PrefixTableFile};
        for (const QLatin1String part : table_format::LeafTablePartFiles)
            files.append(part);
        return files;
    }();
    return names;
}

bool IsTableName(const QString& name) {
    return TableNames().contains(name);
}

bool IsPageId(const QString& id) {
    if (id.isEmpty() || id.size() > 40)
        return false;
    for (QChar c : id) {
        const bool plain = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!plain)
            return false;
    }
    return true;
}

// "dir/item.htm" with id 42 → "dir/item-42.htm": one file per item behind one address shape.
QString PageOfId(const QString& path, const QString& id) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return path + QLatin1Char('-') + id;
    return path.left(dot) + QLatin1Char('-') + id + path.mid(dot);
}

void Log(const QString& line) {
    QTextStream err(stderr);
    err << line << Qt::endl;
}

} // namespace

QString RulesFilePath(const QString& dataDir) {
    return QDir(dataDir).filePath(protocol::Folder + QStringLiteral("rules.conf"));
}

QString DefaultDbPath(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("reports.sqlite"));
}

DataServer::DataServer(DataServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent)
    , options_(std::move(options)) {
    if (options_.tablesDir.isEmpty())
        options_.tablesDir = QDir(options_.dataDir).filePath(protocol::Folder);
    if (options_.dbPath.isEmpty())
        options_.dbPath = DefaultDbPath(options_.dataDir);
}

DataServer::~DataServer() = default;

bool DataServer::open(QString* error) {
    if (!QFileInfo(options_.dataDir).isDir()) {
        *error = QStringLiteral("data folder %1 does not exist").arg(options_.dataDir);
        return false;
    }
    const RuleFile rules = ReadRuleFile(RulesFilePath(options_.dataDir));
    if (!rules.errors.isEmpty()) {
        *error = rules.errors.join(QLatin1Char('\n'));
        return false;
    }
    // Missing tables are no reason to refuse reports, but the program would find no category.
    for (const QString& name : TableNames()) {
        if (ResolveInside(options_.tablesDir, name).isEmpty())
            Log(QStringLiteral("limu-dataserver: warning: no %1 in %2")
                    .arg(name, options_.tablesDir));
    }
    store_ = std::make_unique<ReportStore>(options_.dbPath);
    if (!store_->isOpen()) {
        *error = QStringLiteral("report store %1: %2").arg(options_.dbPath, store_->error());
        store_.reset();
        return false;
    }
    return true;
}

DataAnswer DataServer::answer(const QString& path, const QUrlQuery& query,
                              const QByteArray& cookieHeader) {
    if (path == protocol::ProbePath)
        return GbkAnswer(200, protocol::ProbeMarker);
    if (path == protocol::RulePath)
        return ruleResponse();
    if (path.startsWith(protocol::Folder) && IsTableName(path.mid(protocol::Folder.size())))
        return table(path.mid(protocol::Folder.size()));
    if (path == protocol::ReportPath)
        return storeReport(query);
    if (path == protocol::VersionPath)
        return versionFile(query);
    return staticFile(path, query, cookieHeader);
}

DataAnswer DataServer::versionFile(const QUrlQuery& query) {
    // The program takes the answer as a number only when nothing but spaces surrounds it, and
    // editors end a file with a line break: send the number alone.
    DataAnswer answer = staticFile(protocol::VersionPath, query);
    if (answer.status == 200)
        answer.body = answer.body.trimmed();
    return answer;
}

DataAnswer DataServer::ruleResponse() {
    // Read on every request, so an edited rules file takes effect at once; a broken edit
    // answers without the marker, and the program falls back to its other server.
    const RuleFile rules = ReadRuleFile(RulesFilePath(options_.dataDir));
    if (!rules.errors.isEmpty()) {
        Log(rules.errors.join(QLatin1Char('\n')));
        return GbkAnswer(500, QStringLiteral("rules file broken"));
    }
    return GbkAnswer(200, rules.response);
}

DataAnswer DataServer::table(const QString& name) {
    const QString file = ResolveInside(options_.tablesDir, name);
    if (file.isEmpty())
        return NotFound();
    const StaticFile content = ReadStaticFile(file);
    if (!content.found)
        return NotFound();
    DataAnswer answer;
    answer.contentType = GbkText;
    answer.body = content.body;
    return answer;
}

DataAnswer DataServer::storeReport(const QUrlQuery& query) {
    const ReportCheck check = CheckReport(query);
    if (!check.ok)
        return GbkAnswer(400, QStringLiteral("提交失败：") + check.reason);
    Report report = check.report;
    report.receivedAt = QDateTime::currentDateTimeUtc();
    if (!store_ || !store_->add(report)) {
        Log(QStringLiteral("report not stored: %1").arg(store_ ? store_->error() : QString()));
        return GbkAnswer(503, QStringLiteral("提交失败：暂时不能保存，请稍后再试"));
    }
    emit reportStored(report);
    if (options_.verbose) {
        Log(QStringLiteral("report stored: id=%1 lmid=%2 f=%3")
                .arg(report.itemId, report.categoryId, report.kind));
    }
    return GbkAnswer(200, protocol::ReportTakenMarker.toString());
}

DataAnswer DataServer::staticFile(const QString& path, const QUrlQuery& query,
                                  const QByteArray& cookieHeader) {
    QString file;
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (IsPageId(id))
        file = ResolveInside(options_.dataDir, PageOfId(path, id));
    if (file.isEmpty())
        file = ResolveInside(options_.dataDir, path);
    if (file.isEmpty())
        return NotFound();
    file = GatedPageFile(options_.dataDir, file, cookieHeader);
    const StaticFile content = ReadStaticFile(file);
    if (!content.found)
        return NotFound();
    DataAnswer answer;
    answer.contentType = content.contentType;
    answer.body = content.body;
    return answer;
}

bool ExportStaticSite(const DataServerOptions& options, const QString& outDir,
                      QStringList* errors) {
    const RuleFile rules = ReadRuleFile(RulesFilePath(options.dataDir));
    if (!rules.errors.isEmpty()) {
        *errors += rules.errors;
        return false;
    }
    DataServer server(options);
    QStringList paths = {protocol::ProbePath, protocol::VersionPath, protocol::RulePath};
    for (const QString& name : TableNames())
        paths.append(protocol::Folder + name);
    paths += {QStringLiteral("tblm.asp"), QStringLiteral("derezura.html")};
    for (const QString& path : paths) {
        const DataAnswer content = server.answer(path, QUrlQuery());
        if (content.status != 200) {
            errors->append(
                QStringLiteral("%1: nothing to export (%2)").arg(path).arg(content.status));
            continue;
        }
        const QString target = QDir(outDir).filePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(content.body) != content.body.size() ||
            !file.commit())
            errors->append(QStringLiteral("%1: %2").arg(target, file.errorString()));
    }
    return errors->isEmpty();
}

bool DataServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    if (request.method() != QHttpServerRequest::Method::Get) {
        responder.write(QByteArray("only GET\n"),
                        {{"Content-Type", "text/plain"}, {"Allow", "GET"}},
                        QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    QString path = request.url().path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const DataAnswer result = answer(path, request.query(), request.value("Cookie"));
    if (options_.verbose)
        Log(QStringLiteral("%1 %2").arg(result.status).arg(request.url().toString()));
    responder.write(result.body,
                    {{"Content-Type", result.contentType}, {"Cache-Control", "no-cache"}},
                    QHttpServerResponder::StatusCode(result.status));
    return true;
}

void DataServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.write(QHttpServerResponder::StatusCode::NotFound);
}

} // namespace limu::tools
