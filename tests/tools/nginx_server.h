#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace limu::test {

// nginx from the system, started by a test in a temporary folder of its own with the site
// configuration the project ships (tools/deploy/limu-nginx.conf), moved onto the test's
// ports, folders and certificate; stopped with the object.
class NginxServer {
public:
    NginxServer() = default;
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    static QString missing(); // why nginx cannot run here, or the empty text

    struct Site {
        QString staticDir;      // what limu-dataserver --export wrote
        QString certificateDir; // holding server.crt and server.key
        quint16 dataServerPort = 0;
    };
    bool start(const QString& shippedConfig, const Site& site);

    quint16 httpsPort() const { return httpsPort_; }
    quint16 httpPort() const { return httpPort_; }
    QString errorLog() const;

private:
    bool writeConfig(const QString& shippedConfig, const Site& site);

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess process_;
    quint16 httpsPort_ = 0;
    quint16 httpPort_ = 0;
};

} // namespace limu::test
