#pragma once

#include "tools/dataserver/http_connection.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

namespace limu::tools {

// Accepts connections up to a cap and gives each to an HttpConnection. At the cap it stops
// accepting, so that further clients wait in the system's queue instead of taking file
// handles; when accepting fails (no file handle left) it backs off for a while, doubling the
// pause up to a second, instead of trying again at once and spinning.
class HttpService : public QObject {
    Q_OBJECT
public:
    HttpService(const ConnectionLimits& limits, int maxConnections, HttpConnection::Handler handler,
                HttpConnection::Refusal refusal, QObject* parent = nullptr);

    quint16 listen(const QHostAddress& address, quint16 port); // the port, 0 on failure
    int openConnections() const { return open_; }

private:
    void takeWaiting();
    void acceptFailed();
    void connectionEnded();

    ConnectionLimits limits_;
    int maxConnections_;
    HttpConnection::Handler handler_;
    HttpConnection::Refusal refusal_;
    QTcpServer server_;
    QTimer backOff_;
    int backOffMs_ = 0;
    int open_ = 0;
};

} // namespace limu::tools
