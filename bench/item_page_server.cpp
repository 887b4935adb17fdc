/*
 * Answers GET requests from a fixed map of request targets to pages, over connections that stay
 * open between requests. Each accepted socket gets its own framing object, which keeps its place
 * across reads; when it reports the end of a request, the whole answer is built and written at
 * once. The page map belongs to the server and is only read after construction.
 */
#include "bench/item_page_server.h"

#include "bench/http_framing.h"

#include <QTcpSocket>
#include <memory>

namespace limu::bench {

namespace {

QByteArray Answer(const HttpFraming& request, const QHash<QByteArray, ServedPage>& pages) {
    const QList<QByteArray> parts = request.startLine().split(' ');
    // The key is the whole target, query included, so "/item.htm?id=42" must match byte for byte.
    // value() gives an empty array where a malformed start line has too few parts, instead of
    // reading past the list.
    const auto page = pages.constFind(parts.value(1));
    if (parts.value(0) != "GET" || page == pages.constEnd()) {
        return "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\n"
               "not found\n";
    }
    const bool gzip = request.field("Accept-Encoding").contains("gzip");
    const QByteArray& body = gzip ? page->gzip : page->plain;
    QByteArray head = "HTTP/1.1 200 OK\r\nServer: limu-bench\r\nContent-Type: text/html; "
                      "charset=GBK\r\nCache-Control: no-cache\r\nVary: Accept-Encoding\r\n";
    if (gzip)
        head += "Content-Encoding: gzip\r\n";
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

ItemPageServer::ItemPageServer(QHash<QByteArray, ServedPage> pages, QObject* parent)
    : QObject(parent)
    , pages_(std::move(pages)) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

quint16 ItemPageServer::listen() {
    return server_.listen(QHostAddress::LocalHost, 0) ? server_.serverPort() : 0;
}

void ItemPageServer::serve(QTcpSocket* socket) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The handler's capture owns the framing, which therefore lives as long as the socket's
    // connection to that handler.
    auto requests = std::make_shared<HttpFraming>(HttpFraming::Side::Requests);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, requests] {
        const QByteArray data = socket->readAll();
        // One read may hold part of a request or several requests; each pass goes on where the
        // last one stopped.
        for (qsizetype at = 0; at < data.size();) {
            const HttpFraming::Step step = requests->read(QByteArrayView(data).sliced(at));
            at += step.taken;
            if (!step.messageEnded)
                continue;
            socket->write(Answer(*requests, pages_));
            socket->flush();
            if (requests->field("Connection").toLower() == "close") {
                // Closes only after the bytes already written have been sent.
                socket->disconnectFromHost();
                return;
            }
        }
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace limu::bench
