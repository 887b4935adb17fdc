#pragma once

#include "base/status.h"
#include "tools/dataserver/http_answer.h"
#include "tools/dataserver/http_connection.h"
#include "tools/dataserver/http_service.h"
#include "tools/dataserver/report_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <memory>

namespace limu::tools {

class TableSets;
class ReportWriter;

struct DataServerOptions {
    QString dataDir;   // the site folder: plsplm/, pages, the download and companion pages
    QString tablesDir; // where the five table files are; empty: dataDir/plsplm
    QString db;        // the report store, a file or a postgresql:// URL; empty: the default
    bool verbose = false;
    ConnectionLimits limits;
    ServiceLimits serviceLimits;
    int maxWaitingReports = 256; // reports waiting for the store; more are answered 503
    // A client's part requests keep to the set of its last PrefixTable request while it asks
    // again within this many seconds (0: every request gets the newest set); see TableSets.
    int tablePinSeconds = 3600;
    int tableHoldSeconds = 4 * 3600;
};

// The maker's data server and report site in one: the start-up probe and version file, the
// rule response, the category tables, the report endpoint, and static pages of the data folder.
// A page request with an id (dir/item.htm?id=42) is answered from dir/item-42.htm when that
// file exists, so sample item pages can stand behind the marketplace's address shapes. Files
// are answered with validators (ETag, Last-Modified, 304) and in gzip form when asked.
class DataServer : public QObject {
    Q_OBJECT
public:
    explicit DataServer(DataServerOptions options, QObject* parent = nullptr);
    ~DataServer() override;

    // Checks the folder and the rules file and opens the report store; false with a message.
    Status open();
    // Listens once open; the port, 0 when it cannot.
    quint16 listen(const QHostAddress& address, quint16 port);

    // The answer to a GET of path (percent-decoded, without the leading "/") with that query and
    // the request's Cookie header, for every path but the report endpoint, whose answer waits
    // for the store.
    // client: the address that asked, which keeps its table requests to one published set.
    DataAnswer answer(const QString& path, const QUrlQuery& query,
                      const QByteArray& cookieHeader = {}, const QString& client = {});

    // The stored reports, read on the caller's thread through a connection of its own.
    ReportStore* reports();

signals:
    void reportStored(const limu::tools::Report& report);

private:
    struct CachedFile {
        qint64 size = -1;
        QDateTime modified;
        DataAnswer answer;
    };

    void handle(HttpConnection* connection, const RequestHead& head);
    void checkReport(HttpConnection* connection, const RequestHead& head, const QUrlQuery& query);
    void storeReport(HttpConnection* connection, const RequestHead& head, const QUrlQuery& query);
    void respond(HttpConnection* connection, const RequestHead& head, const DataAnswer& answer);
    DataAnswer ruleResponse();
    DataAnswer table(const QString& name, const QString& client);
    DataAnswer staticFile(const QString& path, const QUrlQuery& query,
                          const QByteArray& cookieHeader = {});
    DataAnswer versionFile(const QUrlQuery& query);
    DataAnswer fileAnswer(const QString& file);

    DataServerOptions options_;
    std::unique_ptr<ReportWriter> writer_;
    std::unique_ptr<ReportStore> reader_;
    std::unique_ptr<HttpService> service_;
    QHash<QString, CachedFile> files_;
    std::unique_ptr<TableSets> tables_;
    QHash<QString, DataAnswer> tableAnswers_; // by generation and name
    qsizetype cachedBytes_ = 0;
};

// Writes what the program reads from the data server as plain files into outDir (probe answer,
// version file, rule response, the five tables, download and companion pages), with the bytes
// this server would send, each with its gzip form beside it ("name.gz", where that is smaller)
// for a web server's gzip_static, so that any static web server or CDN can serve them. The
// report endpoint is the one part that stays dynamic. The errors met; none when all was written.
[[nodiscard]] QStringList ExportStaticSite(const DataServerOptions& options, const QString& outDir);

// Constants of the site layout.
QString RulesFilePath(const QString& dataDir);
QString DefaultDbPath(const QString& dataDir);

} // namespace limu::tools
