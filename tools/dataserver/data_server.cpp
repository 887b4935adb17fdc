#include "tools/dataserver/data_server.h"

#include "query/server_protocol.h"
#include "query/table_format.h"
#include "text/gbk.h"
#include "tools/common/gzip.h"
#include "tools/dataserver/data_folder.h"
#include "tools/dataserver/http_service.h"
#include "tools/dataserver/log_text.h"
#include "tools/dataserver/page_gate.h"
#include "tools/dataserver/report_writer.h"
#include "tools/dataserver/rule_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTextStream>

namespace limu::tools {

namespace {

const QByteArray GbkText = "text/plain; charset=GBK";

// Files answered from memory while unchanged; past this the memory is given back at once.
constexpr qsizetype MaxCachedBytes = 64 * 1024 * 1024;
// The export's gzip forms are made once per publication: the best level.
constexpr int ExportGzipLevel = 9;

// The program reads these bodies as GBK.
DataAnswer GbkAnswer(int status, const QString& text) {
    DataAnswer answer;
    answer.status = status;
    answer.contentType = GbkText;
    answer.body = limu::EncodeGbk(text);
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
    err << LogText(line) << Qt::endl;
}

} // namespace

QString RulesFilePath(const QString& dataDir) {
    return QDir(dataDir).filePath(protocol::Folder + QStringLiteral("rules.conf"));
}

QString DefaultDbPath(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("reports.sqlite"));
}

DataServer::DataServer(DataServerOptions options, QObject* parent)
    : QObject(parent)
    , options_(std::move(options)) {
    if (options_.tablesDir.isEmpty())
        options_.tablesDir = QDir(options_.dataDir).filePath(protocol::Folder);
    if (options_.db.isEmpty())
        options_.db = DefaultDbPath(options_.dataDir);
    tables_ = std::make_unique<TableSets>(options_.tablesDir, TableNames(),
                                          options_.tablePinSeconds, options_.tableHoldSeconds, Log);
}

DataServer::~DataServer() = default;

Status DataServer::open() {
    if (!QFileInfo(options_.dataDir).isDir())
        return {QStringLiteral("data folder %1 does not exist").arg(options_.dataDir)};
    const RuleFile rules = ReadRuleFile(RulesFilePath(options_.dataDir));
    if (!rules.errors.isEmpty())
        return {rules.errors.join(QLatin1Char('\n'))};
    // Missing tables are no reason to refuse reports, but the program would find no category.
    for (const QString& name : TableNames()) {
        if (ResolveInside(options_.tablesDir, name).isEmpty())
            Log(QStringLiteral("limu-dataserver: warning: no %1 in %2")
                    .arg(name, options_.tablesDir));
    }
    writer_ = std::make_unique<ReportWriter>(options_.db, options_.maxWaitingReports);
    if (const Status store = writer_->open(); !store.ok()) {
        writer_.reset();
        return {QStringLiteral("report store %1: %2").arg(ShownLocation(options_.db), store.error)};
    }
    return {};
}

quint16 DataServer::listen(const QHostAddress& address, quint16 port) {
    if (!service_) {
        service_ = std::make_unique<HttpService>(
            options_.limits, options_.serviceLimits,
            [this](HttpConnection* connection, const RequestHead& head) {
                handle(connection, head);
            },
            [this](int status) {
                if (options_.verbose)
                    Log(QStringLiteral("%1 (request refused)").arg(status));
            });
    }
    return service_->listen(address, port);
}

ReportStore* DataServer::reports() {
    if (!reader_)
        reader_ = std::make_unique<ReportStore>(options_.db);
    return reader_.get();
}

void DataServer::handle(HttpConnection* connection, const RequestHead& head) {
    QString path = QString::fromUtf8(QByteArray::fromPercentEncoding(head.path));
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QUrlQuery query(QString::fromLatin1(head.query));
    if (path == protocol::ReportPath) {
        if (head.method == "HEAD")
            checkReport(connection, head, query);
        else
            storeReport(connection, head, query);
        return;
    }
    // Behind a proxy on this machine (nginx passing the tables on), the client is the one the
    // proxy names; from anywhere else the header is not believed.
    QString client = connection->peerAddress();
    const QByteArray forwarded = head.header("X-Real-IP");
    if (!forwarded.isEmpty() && QHostAddress(client).isLoopback())
        client = QString::fromLatin1(forwarded);
    respond(connection, head, answer(path, query, head.header("Cookie"), client));
}

void DataServer::respond(HttpConnection* connection, const RequestHead& head,
                         const DataAnswer& answer) {
    const HttpResponse response = Negotiate(head, answer);
    if (options_.verbose) {
        Log(QStringLiteral("%1 %2 %3")
                .arg(response.status)
                .arg(QString::fromLatin1(head.method), QString::fromLatin1(head.target)));
    }
    connection->respond(response);
}

DataAnswer DataServer::answer(const QString& path, const QUrlQuery& query,
                              const QByteArray& cookieHeader, const QString& client) {
    if (path == protocol::ProbePath)
        return GbkAnswer(200, protocol::ProbeMarker);
    if (path == protocol::RulePath)
        return ruleResponse();
    if (path.startsWith(protocol::Folder) && IsTableName(path.mid(protocol::Folder.size())))
        return table(path.mid(protocol::Folder.size()), client);
    if (path == protocol::ReportPath)
        return GbkAnswer(405, QStringLiteral("reports are stored by the server only"));
    if (path == protocol::VersionPath)
        return versionFile(query);
    return staticFile(path, query, cookieHeader);
}

DataAnswer DataServer::versionFile(const QUrlQuery& query) {
    // The program takes the answer as a number only when nothing but spaces surrounds it, and
    // editors end a file with a line break: send the number alone.
    DataAnswer answer = staticFile(protocol::VersionPath, query);
    if (answer.status == 200 && answer.body != answer.body.trimmed()) {
        answer.body = answer.body.trimmed();
        AddValidators(&answer, answer.lastModified);
    }
    return answer;
}

DataAnswer DataServer::ruleResponse() {
    // Read on every request, so an edited rules file takes effect at once; a broken edit
    // answers without the marker, and the program falls back to its other server.
    const QString path = RulesFilePath(options_.dataDir);
    const RuleFile rules = ReadRuleFile(path);
    if (!rules.errors.isEmpty()) {
        Log(rules.errors.join(QLatin1Char('\n')));
        return GbkAnswer(500, QStringLiteral("rules file broken"));
    }
    DataAnswer answer = GbkAnswer(200, rules.response);
    AddValidators(&answer, QFileInfo(path).lastModified());
    return answer;
}

DataAnswer DataServer::table(const QString& name, const QString& client) {
    const qsizetype index = TableNames().indexOf(name);
    const std::shared_ptr<const TableSet> set =
        tables_->setFor(client, index == 0, QDateTime::currentDateTimeUtc());
    if (!set || !set->present.value(index))
        return NotFound();
    // Converted and compressed once per set; the validators name the set's generation, the
    // same in all five files.
    const QString key = set->generation + QLatin1Char('/') + name;
    const auto cached = tableAnswers_.constFind(key);
    if (cached != tableAnswers_.constEnd())
        return *cached;
    DataAnswer answer;
    answer.contentType = GbkText;
    answer.body = set->bodies.value(index);
    AddValidators(&answer, set->published);
    answer.tag = set->generation.toLatin1() + '-' + QByteArray::number(index);
    if (tableAnswers_.size() >= 4 * int(TableNames().size()))
        tableAnswers_.clear();
    tableAnswers_.insert(key, answer);
    return answer;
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
    return fileAnswer(GatedPageFile(options_.dataDir, file, cookieHeader));
}

DataAnswer DataServer::fileAnswer(const QString& file) {
    // Kept while the file's size and time stay the same: read, converted and compressed once
    // per publication, and one copy of each body shared by every connection sending it.
    const QFileInfo info(file);
    const auto cached = files_.constFind(file);
    if (cached != files_.constEnd() && cached->size == info.size() &&
        cached->modified == info.lastModified())
        return cached->answer;
    const StaticFile content = ReadStaticFile(file);
    if (!content.found)
        return NotFound();
    CachedFile entry;
    entry.size = info.size();
    entry.modified = info.lastModified();
    entry.answer.contentType = content.contentType;
    entry.answer.body = content.body;
    AddValidators(&entry.answer, entry.modified);
    const qsizetype bytes = entry.answer.body.size() + entry.answer.gzipped.size();
    if (cachedBytes_ + bytes > MaxCachedBytes) {
        files_.clear();
        cachedBytes_ = 0;
    }
    if (cached != files_.constEnd())
        cachedBytes_ -= cached->answer.body.size() + cached->answer.gzipped.size();
    cachedBytes_ += bytes;
    files_.insert(file, entry);
    return entry.answer;
}

void DataServer::checkReport(HttpConnection* connection, const RequestHead& head,
                             const QUrlQuery& query) {
    // A HEAD stores nothing: it gets the head the GET would get once its report is stored.
    const ReportCheck check = CheckReport(query);
    respond(connection, head,
            check.ok ? GbkAnswer(200, QStringView(protocol::ReportTakenMarker).toString())
                     : GbkAnswer(400, QStringLiteral("提交失败：") + check.reason));
}

void DataServer::storeReport(HttpConnection* connection, const RequestHead& head,
                             const QUrlQuery& query) {
    const ReportCheck check = CheckReport(query);
    if (!check.ok) {
        respond(connection, head, GbkAnswer(400, QStringLiteral("提交失败：") + check.reason));
        return;
    }
    Report report = check.report;
    report.receivedAt = QDateTime::currentDateTimeUtc();
    const DataAnswer unavailable =
        GbkAnswer(503, QStringLiteral("提交失败：暂时不能保存，请稍后再试"));
    const QPointer<HttpConnection> waiting(connection);
    const bool queued = writer_ && writer_->add(report, [this, waiting, head, report, unavailable](
                                                            bool stored, const QString& error) {
        if (!stored) {
            Log(QStringLiteral("report not stored: %1").arg(error));
        } else {
            emit reportStored(report);
            if (options_.verbose) {
                Log(QStringLiteral("report stored: id=%1 lmid=%2 f=%3")
                        .arg(report.itemId, report.categoryId, report.kind));
            }
        }
        // The client may have left meanwhile; the row stays stored.
        if (waiting) {
            respond(waiting, head,
                    stored ? GbkAnswer(200, QStringView(protocol::ReportTakenMarker).toString())
                           : unavailable);
        }
    });
    if (!queued) {
        Log(QStringLiteral("report not stored: too many reports waiting for the store"));
        respond(connection, head, unavailable);
    }
}

QStringList ExportStaticSite(const DataServerOptions& options, const QString& outDir) {
    const RuleFile rules = ReadRuleFile(RulesFilePath(options.dataDir));
    if (!rules.errors.isEmpty())
        return rules.errors;
    QStringList errors;
    DataServer server(options);
    QStringList paths = {protocol::ProbePath, protocol::VersionPath, protocol::RulePath};
    for (const QString& name : TableNames())
        paths.append(protocol::Folder + name);
    paths += {QStringLiteral("tblm.asp"), QStringLiteral("derezura.html")};
    const auto write = [&errors](const QString& target, const QByteArray& bytes) {
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            errors.append(QStringLiteral("%1: %2").arg(target, file.errorString()));
    };
    for (const QString& path : paths) {
        const DataAnswer content = server.answer(path, QUrlQuery());
        if (content.status != 200) {
            errors.append(
                QStringLiteral("%1: nothing to export (%2)").arg(path).arg(content.status));
            continue;
        }
        const QString target = QDir(outDir).filePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        write(target, content.body);
        // A .gz file is served in place of the file: one from an earlier export must not
        // outlive the content it was made from.
        const QByteArray gzipped = Gzip(content.body, ExportGzipLevel);
        const QString gzipTarget = target + QStringLiteral(".gz");
        if (!gzipped.isEmpty() && gzipped.size() < content.body.size())
            write(gzipTarget, gzipped);
        else if (QFile::exists(gzipTarget) && !QFile::remove(gzipTarget))
            errors.append(QStringLiteral("%1: cannot remove the old file").arg(gzipTarget));
    }
    return errors;
}

} // namespace limu::tools
