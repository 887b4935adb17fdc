// limu-dataserver: serves a data folder as the program's data server and report site.
#include "tools/dataserver/data_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("limu-dataserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a data folder as the data server and report site of limu:\n"
        "plsplm/g_splm20.asp, plsplm/s_ver.txt, plsplm/get_lm2.asp (from plsplm/rules.conf),\n"
        "the five table files, errlm.asp (reports into SQLite) and the pages of the folder."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The data folder."),
                                  QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption tables(
        QStringLiteral("tables"),
        QStringLiteral("Folder of the table files (default: <data>/plsplm)."),
        QStringLiteral("dir"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("SQLite file of the reports (default: <data>/reports.sqlite)."),
        QStringLiteral("file"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (default 8931)."),
                                  QStringLiteral("port"), QStringLiteral("8931"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log every request to stderr."));
    const QCommandLineOption exportTo(
        QStringLiteral("export"),
        QStringLiteral(
            "Write the files a static web server or CDN can serve into <dir>, then exit."),
        QStringLiteral("dir"));
    parser.addOptions({data, tables, db, address, port, verbose, exportTo});
    parser.process(application);

    QTextStream err(stderr);
    QHostAddress host;
    if (!host.setAddress(parser.value(address))) {
        err << "limu-dataserver: not an IP address: " << parser.value(address) << Qt::endl;
        return 2;
    }
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        err << "limu-dataserver: not a port: " << parser.value(port) << Qt::endl;
        return 2;
    }

    limu::tools::DataServerOptions options;
    options.dataDir = parser.value(data);
    options.tablesDir = parser.value(tables);
    options.dbPath = parser.value(db);
    options.verbose = parser.isSet(verbose);
    if (parser.isSet(exportTo)) {
        QStringList errors;
        if (!limu::tools::ExportStaticSite(options, parser.value(exportTo), &errors)) {
            for (const QString& line : errors)
                err << "limu-dataserver: " << line << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << "limu-dataserver: static files written to " << parser.value(exportTo)
                            << Qt::endl;
        return 0;
    }
    limu::tools::DataServer server(options);
    QString error;
    if (!server.open(&error)) {
        err << "limu-dataserver: " << error << Qt::endl;
        return 1;
    }
    const quint16 bound = server.listen(host, quint16(portNumber));
    if (bound == 0) {
        err << "limu-dataserver: cannot listen on " << host.toString() << ":" << portNumber
            << Qt::endl;
        return 1;
    }
    if (!host.isLoopback())
        err << "limu-dataserver: listening beyond this machine on " << host.toString() << Qt::endl;
    QTextStream out(stdout);
    const QString shown = host.protocol() == QAbstractSocket::IPv6Protocol
                              ? QStringLiteral("[%1]").arg(host.toString())
                              : host.toString();
    out << "limu-dataserver: serving " << options.dataDir << " on http://" << shown << ":" << bound
        << "/" << Qt::endl;
    return application.exec();
}
