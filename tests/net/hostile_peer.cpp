/*
 * Runs a small HTTP server on the loopback address that answers in one chosen manner. After
 * listen(), onConnection() takes each socket and gathers its request until the blank line, then
 * answer() writes the reply that behaviour_ selects. Replies that go on after answer() returns are
 * driven by timers or by the socket's own signals, so the thread must keep its event loop running.
 * The counters add up over all connections of the peer.
 */
#include "tests/net/hostile_peer.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>
#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace limu::test {

namespace {

// Both the size of one write and the refill mark: a new chunk is added only while less than 256
// KiB waits, so the socket never buffers much more than 512 KiB.
constexpr qint64 ChunkBytes = 256 * 1024;

// The fields must be empty or end with their own line break, because the Connection line is
// appended directly behind them.
QByteArray Head(const QByteArray& statusLine, const QByteArray& fields) {
    return statusLine + "\r\n" + fields + "Connection: close\r\n\r\n";
}

// Closing with a zero linger time sends a reset instead of an orderly end.
void Reset(QTcpSocket* socket) {
    const linger noLinger{1, 0};
#ifdef Q_OS_WIN
    const SOCKET descriptor = SOCKET(socket->socketDescriptor());
#else
    const int descriptor = int(socket->socketDescriptor());
#endif
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&noLinger),
                 sizeof noLinger);
    // Must come after the option is set: abort() closes the descriptor at once and drops whatever
    // is still buffered.
    socket->abort();
}

} // namespace

HostilePeer::HostilePeer(Behaviour behaviour, QObject* parent)
    : QObject(parent)
    , behaviour_(behaviour) {
    connect(&server_, &QTcpServer::newConnection, this, &HostilePeer::onConnection);
}

bool HostilePeer::listen() {
    // Port 0 lets the system pick a free port, so url() is only meaningful once this has
    // succeeded.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString HostilePeer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void HostilePeer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::disconnected, this, [this] { peerClosed_ = true; });
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            const QByteArray received = socket->readAll();
            if (request->contains("\r\n\r\n"))
                return; // one request per connection; anything after it is ignored
            *request += received;
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // "GET /hop/3 HTTP/1.1" splits into three words and word 1 is "/hop/3"; value() yields
            // an empty path if the line is shorter.
            const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
            ++requests_;
            emit requestReceived(requests_);
            answer(socket, words.value(1));
        });
    }
}

void HostilePeer::answer(QTcpSocket* socket, const QByteArray& path) {
    QPointer<QTcpSocket> guarded(socket);
    switch (behaviour_) {
    case Behaviour::Silent:
        return;
    case Behaviour::Trickle: {
        socket->write(Head("HTTP/1.1 200 OK", "Content-Length: 1000\r\n"));
        // The timer belongs to the socket and stops with it. At one byte a second the promised
        // 1000 bytes would take over 16 minutes.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            socket->write("x");
            ++bytesSent_;
        });
        timer->start(1000);
        return;
    }
    case Behaviour::ResetMidBody:
    case Behaviour::CloseMidBody: {
        socket->write(Head("HTTP/1.1 200 OK", "Content-Length: 100000\r\n"));
        socket->write(QByteArray(4096, 'x'));
        bytesSent_ += 4096;
        const bool reset = behaviour_ == Behaviour::ResetMidBody;
        // The delay lets the head and the first 4096 of the promised 100000 bytes leave before the
        // connection ends.
        QTimer::singleShot(50, socket, [guarded, reset] {
            if (guarded && reset)
                Reset(guarded);
            else if (guarded)
                guarded->disconnectFromHost();
        });
        return;
    }
    case Behaviour::EndlessBody:
        // Without a Content-Length only the close of the connection could end this body.
        socket->write(Head("HTTP/1.1 200 OK", "Content-Type: text/plain\r\n"));
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            if (socket->bytesToWrite() < ChunkBytes)
                feedEndless(socket);
        });
        feedEndless(socket);
        return;
    case Behaviour::HugeHeader:
        socket->write(Head("HTTP/1.1 200 OK", "X-Filler: " + QByteArray(1024 * 1024, 'h') +
                                                  "\r\nContent-Length: 5\r\n") +
                      "hello");
        break;
    case Behaviour::RedirectChain: {
        // "/hop/3" leads to "/hop/4"; a last part that is no number counts as 0 and leads to
        // "/hop/1".
        const int hop = path.mid(path.lastIndexOf('/') + 1).toInt();
        socket->write(Head("HTTP/1.1 302 Found", "Location: /hop/" + QByteArray::number(hop + 1) +
                                                     "\r\nContent-Length: 0\r\n"));
        break;
    }
    case Behaviour::FixedBytes:
        socket->write(Head("HTTP/1.1 200 OK",
                           "Content-Type: " + contentType +
                               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n") +
                      body);
        break;
    }
    // Waits for buffered data to be written before closing, so the replies that break out of the
    // switch go out whole.
    socket->disconnectFromHost();
}

void HostilePeer::feedEndless(QTcpSocket* socket) {
    static const QByteArray chunk(ChunkBytes, 'z');
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(chunk);
    bytesSent_ += chunk.size();
}

// Reads the VmHWM line of the Linux status file, where 2048 kB gives 2097152; returns -1 when the
// file or the line is absent.
qint64 PeakResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        long long kib = 0;
        if (std::sscanf(line.constData(), "VmHWM: %lld kB", &kib) == 1)
            return kib * 1024;
    }
    return -1;
}

} // namespace limu::test
