// limu-dataserver: serves a data folder as the program's data server and report site.
#include "tools/dataserver/data_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <sys/resource.h>

namespace {

// File handles the process keeps for itself besides its connections: the listening socket,
// the report store, files being read, the event loop's own.
constexpr rlim_t ReservedHandles = 48;

// Raises the soft limit on open files to the hard one (a system's default soft limit is often
// far below what a server needs), and returns how many connections then fit.
int ConnectionsThatFit(int wanted) {
    rlimit limit{};
    // When the limit cannot be read there is nothing to reckon with, so the wanted number stands.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        // An unlimited hard limit is not requested as such: the soft limit is then set to 1048576
        // handles. If setrlimit refuses, limit keeps the old soft value and the sum below works
        // from that.
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    // Above 96 handles the reserve is subtracted in full; at or below that, half are kept back, so
    // the unsigned subtraction cannot wrap and a small limit still leaves room for connections. A
    // limit of 256 gives 208, one of 64 gives 32.
    const rlim_t usable = limit.rlim_cur > 2 * ReservedHandles ? limit.rlim_cur - ReservedHandles
                                                               : limit.rlim_cur / 2;
    // The result never exceeds wanted, so it fits an int again.
    return int(qMin<rlim_t>(rlim_t(wanted), usable));
}

// Reads a time limit in seconds, fractions allowed, into whole milliseconds: "1.5" gives 1500.
// Zero, negative numbers and anything over an hour are refused, and *ms is then left as it was.
// The upper bound also keeps the product, at most 3600000, well inside an int.
bool ReadSeconds(const QString& text, int* ms) {
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600)
        return false;
    *ms = int(seconds * 1000);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("limu-dataserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves a data folder as the data server and report site of limu:\n"
        "plsplm/g_splm20.asp, plsplm/s_ver.txt, plsplm/get_lm2.asp (from plsplm/rules.conf),\n"
        "the five table files, errlm.asp (reports into SQLite or PostgreSQL) and the pages of\n"
        "the folder."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The data folder."),
                                  QStringLiteral("dir"), QStringLiteral("."));
    const QCommandLineOption tables(
        QStringLiteral("tables"),
        QStringLiteral("Folder of the table files (default: <data>/plsplm)."),
        QStringLiteral("dir"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("Report store: an SQLite file (default: <data>/reports.sqlite) or a\n"
                       "PostgreSQL URL, postgresql://user@host:port/database?sslmode=require\n"
                       "(password from PGPASSWORD or ~/.pgpass)."),
        QStringLiteral("file|url"));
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
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections served at once (default 1024, fewer when the open-file\n"
                       "limit allows fewer); further clients wait to be accepted."),
        QStringLiteral("n"), QStringLiteral("1024"));
    const QCommandLineOption maxPerAddress(
        QStringLiteral("max-connections-per-address"),
        QStringLiteral("Connections one client address may hold at once (default 64); a\n"
                       "further one is answered 503 at once. 0: no limit of its own, for a\n"
                       "server behind a proxy, which limits its clients itself."),
        QStringLiteral("n"), QStringLiteral("64"));
    const QCommandLineOption headerTimeout(
        QStringLiteral("header-timeout"),
        QStringLiteral("Seconds a client has to send a request's head (default 10)."),
        QStringLiteral("s"), QStringLiteral("10"));
    const QCommandLineOption idleTimeout(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds a kept connection may wait for its next request (default 15)."),
        QStringLiteral("s"), QStringLiteral("15"));
    const QCommandLineOption tablePin(
        QStringLiteral("table-pin"),
        QStringLiteral("Seconds a client's part requests keep to the table set of its last\n"
                       "tblm_f1.txt after a new set is published (default 3600; 0: never)."),
        QStringLiteral("s"), QStringLiteral("3600"));
    parser.addOptions({data, tables, db, address, port, verbose, exportTo, maxConnections,
                       maxPerAddress, headerTimeout, idleTimeout, tablePin});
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
    options.db = parser.value(db);
    options.verbose = parser.isSet(verbose);
    bool countOk = false;
    const int connections = parser.value(maxConnections).toInt(&countOk);
    if (!countOk || connections < 1) {
        err << "limu-dataserver: not a number of connections: " << parser.value(maxConnections)
            << Qt::endl;
        return 2;
    }
    const int perAddress = parser.value(maxPerAddress).toInt(&countOk);
    if (!countOk || perAddress < 0) {
        err << "limu-dataserver: not a number of connections: " << parser.value(maxPerAddress)
            << Qt::endl;
        return 2;
    }
    options.serviceLimits.maxPerAddress = perAddress;
    if (!ReadSeconds(parser.value(headerTimeout), &options.limits.headerTimeoutMs) ||
        !ReadSeconds(parser.value(idleTimeout), &options.limits.idleTimeoutMs)) {
        err << "limu-dataserver: a time limit must be a number of seconds" << Qt::endl;
        return 2;
    }
    bool pinOk = false;
    options.tablePinSeconds = parser.value(tablePin).toInt(&pinOk);
    if (!pinOk || options.tablePinSeconds < 0) {
        err << "limu-dataserver: --table-pin takes a number of seconds" << Qt::endl;
        return 2;
    }
    if (parser.isSet(exportTo)) {
        const QStringList errors = limu::tools::ExportStaticSite(options, parser.value(exportTo));
        if (!errors.isEmpty()) {
            for (const QString& line : errors)
                err << "limu-dataserver: " << line << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << "limu-dataserver: static files written to " << parser.value(exportTo)
                            << Qt::endl;
        return 0;
    }
    options.serviceLimits.maxConnections = ConnectionsThatFit(connections);
    if (options.serviceLimits.maxConnections < connections) {
        err << "limu-dataserver: the open-file limit allows "
            << options.serviceLimits.maxConnections << " connections at once" << Qt::endl;
    }
    limu::tools::DataServer server(options);
    if (const limu::Status opened = server.open(); !opened.ok()) {
        err << "limu-dataserver: " << opened.error << Qt::endl;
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
