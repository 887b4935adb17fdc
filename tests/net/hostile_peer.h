#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace limu::test {

// A loopback HTTP peer that misbehaves in one chosen way, on every connection.
class HostilePeer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        Silent,        // reads the request, never answers
        Trickle,       // a head that promises a body, then one body byte a second
        ResetMidBody,  // a head and part of the body, then a connection reset
        CloseMidBody,  // a head and part of the body, then an orderly close
        EndlessBody,   // a body without end, made as it is sent, never held whole
        HugeHeader,    // a single header line of 1 MiB before a short body
        RedirectChain, // every path redirects to a new one
        FixedBytes,    // answers with body (as is) and contentType
    };

    explicit HostilePeer(Behaviour behaviour, QObject* parent = nullptr);

    bool listen();
    QString url(const QString& path) const;

    QByteArray body;
    QByteArray contentType = "text/html";

    int requests() const { return requests_; }
    qint64 bytesSent() const { return bytesSent_; } // body bytes, all connections
    bool peerClosed() const { return peerClosed_; }

signals:
    void requestReceived(int count);

private:
    void onConnection();
    void answer(QTcpSocket* socket, const QByteArray& path);
    void feedEndless(QTcpSocket* socket);

    Behaviour behaviour_;
    QTcpServer server_;
    int requests_ = 0;
    qint64 bytesSent_ = 0;
    bool peerClosed_ = false;
};

// The process's peak resident memory so far, in bytes.
qint64 PeakResidentBytes();

} // namespace limu::test
