#pragma once

#include "tools/dataserver/http_connection.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace limu::tools {

// How many connections are served at once.
struct ServiceLimits {
    int maxConnections = 1024;
    int maxPerAddress = 64; // from one client address; 0: no limit of its own
};

// Listens, and gives each accepted connection to an HttpConnection, up to its limits. At
// maxConnections it stops accepting, so that further clients wait in the system's queue
// instead of taking file handles; a client whose address already holds maxPerAddress
// connections is answered 503 at once and its connection ended, so that no one address takes
// every connection. When accepting fails (no file handle left) it backs off for a while,
// doubling the pause up to a second, instead of trying again at once and spinning.
class HttpService : public QObject {
    Q_OBJECT
public:
    HttpService(const ConnectionLimits& limits, const ServiceLimits& serviceLimits,
                HttpConnection::Handler handler, HttpConnection::Refusal refusal,
                QObject* parent = nullptr);
    ~HttpService() override;

    quint16 listen(const QHostAddress& address, quint16 port); // the port, 0 on failure
    int openConnections() const { return open_; }

private:
    void acceptWaiting();
    void acceptFailed(int error);
    void connectionEnded(const QByteArray& address);

    ConnectionLimits limits_;
    ServiceLimits serviceLimits_;
    HttpConnection::Handler handler_;
    HttpConnection::Refusal refusal_;
    int listener_ = -1;
    std::unique_ptr<QSocketNotifier> accepting_;
    QTimer backOff_;
    int backOffMs_ = 0;
    int open_ = 0;
    QHash<QByteArray, int> perAddress_; // open connections by client address, counted ones only
};

} // namespace limu::tools
