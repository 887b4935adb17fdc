/*
 * Wraps each socket the server accepts in an HttpConnection and counts it in open_ until that
 * connection reports finished. Accepting stops for two reasons, the cap and a failed accept, and
 * either pause ends with resumeAccepting() followed by takeWaiting().
 */
#include "tools/dataserver/http_service.h"

#include "tools/dataserver/log_text.h"

#include <QTcpSocket>
#include <QTextStream>

namespace limu::tools {

namespace {

constexpr int FirstBackOffMs = 50;
constexpr int LongestBackOffMs = 1000;
// Accepted by the system and waiting for takeWaiting(): each holds a file handle.
constexpr int AcceptedAhead = 8;

} // namespace

HttpService::HttpService(const ConnectionLimits& limits, int maxConnections,
                         HttpConnection::Handler handler, HttpConnection::Refusal refusal,
                         QObject* parent)
    : QObject(parent)
    , limits_(limits)
    , maxConnections_(qMax(1, maxConnections))
    , handler_(std::move(handler))
    , refusal_(std::move(refusal)) {
    server_.setMaxPendingConnections(AcceptedAhead);
    server_.setListenBacklogSize(511);
    backOff_.setSingleShot(true);
    connect(&server_, &QTcpServer::newConnection, this, &HttpService::takeWaiting);
    connect(&server_, &QTcpServer::acceptError, this, &HttpService::acceptFailed);
    connect(&backOff_, &QTimer::timeout, this, [this] {
        server_.resumeAccepting();
        takeWaiting();
    });
}

quint16 HttpService::listen(const QHostAddress& address, quint16 port) {
    if (!server_.listen(address, port))
        return 0;
    return server_.serverPort();
}

void HttpService::takeWaiting() {
    // Loops because several clients can be pending at once, and after a pause they may have been
    // pending since before it, with no new signal to announce them.
    while (open_ < maxConnections_ && server_.hasPendingConnections()) {
        QTcpSocket* socket = server_.nextPendingConnection();
        ++open_;
        // A client got through, so the run of failures is over: the next failure is logged again
        // and starts from the shortest pause.
        backOffMs_ = 0;
        auto* connection = new HttpConnection(socket, limits_, handler_, refusal_, this);
        connect(connection, &HttpConnection::finished, this, &HttpService::connectionEnded);
    }
    if (open_ >= maxConnections_)
        server_.pauseAccepting();
}

void HttpService::acceptFailed() {
    // The server has stopped accepting by itself.
    if (backOffMs_ == 0) {
        QTextStream(stderr) << "limu-dataserver: cannot accept connections ("
                            << LogText(server_.errorString()) << "), " << open_
                            << " open; trying again shortly" << Qt::endl;
    }
    // From 0 the pauses run 50, 100, 200, 400, 800 and then 1000 ms, where they stay.
    backOffMs_ = qBound(FirstBackOffMs, backOffMs_ * 2, LongestBackOffMs);
    backOff_.start(backOffMs_);
}

void HttpService::connectionEnded() {
    --open_;
    // During a back-off a freed place does not restart accepting; the timer does, and its
    // takeWaiting() pauses again if the cap is still reached.
    if (open_ < maxConnections_ && !backOff_.isActive()) {
        server_.resumeAccepting();
        takeWaiting();
    }
}

} // namespace limu::tools
