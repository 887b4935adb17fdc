#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

namespace limu::bench {

// A page as the marketplace serves it: the GBK bytes and their gzip form.
struct ServedPage {
    QByteArray plain;
    QByteArray gzip;
};

// The marketplace's side of the benchmark: answers GET of the targets it was given
// ("/item.htm?id=42") with their pages, as a web server of today does: HTTP/1.1 connections
// kept open, the gzip form to a request that accepts it, Content-Length on every answer; 404
// to anything else. Lives in one thread.
class ItemPageServer : public QObject {
    Q_OBJECT
public:
    explicit ItemPageServer(QHash<QByteArray, ServedPage> pages, QObject* parent = nullptr);

    quint16 listen(); // on a free port of 127.0.0.1; 0 when it cannot

private:
    void serve(class QTcpSocket* socket);

    QHash<QByteArray, ServedPage> pages_;
    QTcpServer server_;
};

} // namespace limu::bench
