#pragma once

#include "tools/dataserver/report_store.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace limu::tools {

struct DataServerOptions {
    QString dataDir;   // the site folder: plsplm/, pages, the download and companion pages
    QString tablesDir; // where the five table files are; empty: dataDir/plsplm
    QString dbPath;    // the report store; empty: dataDir/reports.sqlite
    bool verbose = false;
};

// One answer: status, content type and body.
struct DataAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The maker's data server and report site in one: the start-up probe and version file, the
// rule response, the category tables, the report endpoint, and static pages of the data folder.
// A page request with an id (dir/item.htm?id=42) is answered from dir/item-42.htm when that
// file exists, so sample item pages can stand behind the marketplace's address shapes.
class DataServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit DataServer(DataServerOptions options, QObject* parent = nullptr);
    ~DataServer() override;

    // Checks the folder and the rules file and opens the report store; false with a message.
    bool open(QString* error);

    // The answer to a GET of path (percent-decoded, without the leading "/") with that query
    // and the request's Cookie header.
    DataAnswer answer(const QString& path, const QUrlQuery& query,
                      const QByteArray& cookieHeader = {});

    ReportStore* reports() { return store_.get(); }

signals:
    void reportStored(const limu::tools::Report& report);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    DataAnswer ruleResponse();
    DataAnswer table(const QString& name);
    DataAnswer storeReport(const QUrlQuery& query);
    DataAnswer staticFile(const QString& path, const QUrlQuery& query,
                          const QByteArray& cookieHeader = {});
    DataAnswer versionFile(const QUrlQuery& query);

    DataServerOptions options_;
    std::unique_ptr<ReportStore> store_;
};

// Writes what the program reads from the data server as plain files into outDir (probe answer,
// version file, rule response, the five tables, download and companion pages), with the bytes
// this server would send, so that any static web server or CDN can serve them. The report
// endpoint is the one part that stays dynamic.
bool ExportStaticSite(const DataServerOptions& options, const QString& outDir, QStringList* errors);

// Constants of the site layout.
QString RulesFilePath(const QString& dataDir);
QString DefaultDbPath(const QString& dataDir);

} // namespace limu::tools
