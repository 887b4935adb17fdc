/*
 * Runs a real nginx for a test: start picks two ports, writeConfig puts them into copies of the
 * configuration in a temporary folder, and the process is polled until both ports accept
 * connections. The ports and the folder are members, so they must be set before writeConfig runs.
 * A failed attempt is repeated with new ports, and the destructor ends the process before the
 * folder is removed.
 */
#include "tests/tools/nginx_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <unistd.h>

namespace limu::test {

namespace {

const QString Nginx = QStringLiteral("/usr/sbin/nginx");
const QString MimeTypes = QStringLiteral("/etc/nginx/mime.types");

// Port 0 lets the system choose. The probe closes on return, so the port is free at that moment
// but not reserved.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A plain TCP connection is enough for the https port too, as no TLS handshake is needed to see
// that it accepts.
bool Listening(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Replaces every occurrence of from, which must be there: a shipped configuration that no
// longer holds it has changed shape, and the test must say so instead of testing another.
bool Move(QString* text, const QString& from, const QString& to) {
    if (!text->contains(from)) {
        qWarning("the shipped nginx configuration no longer holds \"%s\"", qPrintable(from));
        return false;
    }
    text->replace(from, to);
    return true;
}

} // namespace

NginxServer::~NginxServer() {
    if (process_.state() != QProcess::NotRunning) {
        // A polite stop lets the nginx master end its worker as well; kill is the last resort
        // after five seconds.
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
}

QString NginxServer::missing() {
    if (!QFileInfo(Nginx).isExecutable() || !QFileInfo::exists(MimeTypes))
        return QStringLiteral("nginx is not installed; scripts/deps.sh installs it");
    return {};
}

bool NginxServer::writeConfig(const QString& shippedConfig, const Site& site) {
    QFile shipped(shippedConfig);
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(shipped.readAll());
    const bool moved =
        Move(&text, QStringLiteral("listen 443 ssl http2;"),
             QStringLiteral("listen 127.0.0.1:%1 ssl http2;").arg(httpsPort_)) &&
        Move(&text, QStringLiteral("listen 80;"),
             QStringLiteral("listen 127.0.0.1:%1;").arg(httpPort_)) &&
        Move(&text, QStringLiteral("/etc/limu/tls/"), site.certificateDir + QLatin1Char('/')) &&
        Move(&text, QStringLiteral("root /srv/limu/static;"),
             QStringLiteral("root %1;").arg(site.staticDir)) &&
        Move(&text, QStringLiteral("server 127.0.0.1:8931;"),
             QStringLiteral("server 127.0.0.1:%1;").arg(site.dataServerPort));
    if (!moved)
        return false;
    QFile site_conf(dir_->filePath(QStringLiteral("limu.conf")));
    if (!site_conf.open(QIODevice::WriteOnly))
        return false;
    site_conf.write(text.toUtf8());

    // What Debian's /etc/nginx/nginx.conf sets around a site, in the test's folder.
    const QString dir = dir_->path();
    QString main;
    if (geteuid() == 0)
        main += QStringLiteral("user root;\n"); // the workers read the test's private folders
    // With "daemon off" nginx stays the child that process_ watches and can stop; otherwise the
    // started process would exit at once. The temporary paths keep nginx out of system folders the
    // test may not write to.
    main += QStringLiteral("daemon off;\nworker_processes 1;\npid %1/nginx.pid;\n"
                           "error_log %1/error.log info;\n"
                           "events { worker_connections 512; }\n"
                           "http {\n"
                           "    include %2;\n"
                           "    default_type application/octet-stream;\n"
                           "    access_log %1/access.log;\n"
                           "    client_body_temp_path %1/body;\n"
                           "    proxy_temp_path %1/proxy;\n"
                           "    fastcgi_temp_path %1/fastcgi;\n"
                           "    uwsgi_temp_path %1/uwsgi;\n"
                           "    scgi_temp_path %1/scgi;\n"
                           "    include %1/limu.conf;\n"
                           "}\n")
                .arg(dir, MimeTypes);
    QFile main_conf(dir_->filePath(QStringLiteral("nginx.conf")));
    if (!main_conf.open(QIODevice::WriteOnly))
        return false;
    // Both files are flushed and closed when this function returns, before start launches nginx to
    // read them.
    main_conf.write(main.toUtf8());
    return true;
}

bool NginxServer::start(const QString& shippedConfig, const Site& site) {
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        return false;
    // Ports found free may be taken before nginx binds them: try others then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        httpsPort_ = FreePort();
        httpPort_ = FreePort();
        if (!writeConfig(shippedConfig, site))
            return false;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // The -e option sends errors met before the configuration is read to the same log that
        // errorLog returns.
        process_.start(Nginx, {QStringLiteral("-p"), dir_->path(), QStringLiteral("-e"),
                               dir_->filePath(QStringLiteral("error.log")), QStringLiteral("-c"),
                               dir_->filePath(QStringLiteral("nginx.conf"))});
        if (!process_.waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (Listening(httpsPort_) && Listening(httpPort_))
                return true;
            // Besides pacing the loop, this wait lets QProcess notice an exit without an event
            // loop, so a failed bind ends the polling before the deadline.
            process_.waitForFinished(50);
        }
        // The same QProcess is started again in the next attempt, which it refuses while still
        // running.
        process_.kill();
        process_.waitForFinished(5000);
    }
    qWarning("nginx did not start: %s", qPrintable(errorLog()));
    return false;
}

// Before start there is no folder; the empty file name then fails to open and gives an empty text.
QString NginxServer::errorLog() const {
    QFile log(dir_ ? dir_->filePath(QStringLiteral("error.log")) : QString());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace limu::test
