#include "tools/dataserver/http_connection.h"

#include "tools/dataserver/http_answer.h"

#include <QDateTime>
#include <QTcpSocket>
#include <sys/socket.h>

namespace limu::tools {

namespace {

// What is handed to the socket at a time; the socket's own buffer stays below two of them.
constexpr qsizetype SliceBytes = 64 * 1024;
// What the socket reads from the system ahead of the parser.
constexpr qint64 ReadAheadBytes = 16 * 1024;

} // namespace

QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

HttpConnection::HttpConnection(QTcpSocket* socket, const ConnectionLimits& limits, Handler handler,
                               Refusal refusal, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , limits_(limits)
    , handler_(std::move(handler))
    , refusal_(std::move(refusal)) {
    socket_->setParent(this);
    socket_->setReadBufferSize(ReadAheadBytes);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::timedOut);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readInput);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::wrote);
    connect(socket_, &QTcpSocket::disconnected, this, &HttpConnection::end);
    arm(Wait::Idle, limits_.idleTimeoutMs);
    readInput();
}

void HttpConnection::arm(Wait wait, int ms) {
    wait_ = wait;
    timer_.start(ms);
}

void HttpConnection::readInput() {
    if (state_ == State::Lingering) {
        socket_->skip(socket_->bytesAvailable());
        return;
    }
    if (state_ != State::ReadingHead)
        return; // the socket's read-ahead fills, then the client waits
    const qsizetype room = limits_.head.maxHeadBytes + 1 - input_.size();
    if (room > 0)
        input_ += socket_->read(room);
    if (input_.isEmpty())
        return;
    if (wait_ != Wait::Head)
        arm(Wait::Head, limits_.headerTimeoutMs); // the first byte of this request
    HeadParse parse = ParseRequestHead(input_, limits_.head);
    if (parse.state == HeadParse::Incomplete)
        return;
    timer_.stop();
    state_ = State::Handling;
    if (parse.state == HeadParse::Refused) {
        if (refusal_)
            refusal_(parse.status);
        HttpResponse refused;
        refused.status = parse.status;
        refused.headers.append(HeaderField("Content-Type", "text/plain; charset=utf-8"));
        if (parse.status == 405)
            refused.headers.append(HeaderField("Allow", "GET, HEAD"));
        refused.body = ReasonPhrase(parse.status) + '\n';
        refused.close = true;
        respond(refused);
        return;
    }
    input_.remove(0, parse.length);
    keepAlive_ = parse.head.keepAlive;
    handler_(this, parse.head);
}

void HttpConnection::respond(HttpResponse response) {
    if (state_ != State::Handling)
        return;
    closeAfter_ = response.close || !keepAlive_;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      ReasonPhrase(response.status) +
                      "\r\nDate: " + HttpDate(QDateTime::currentDateTimeUtc()) + "\r\n";
    for (const auto& field : response.headers)
        head += field.first + ": " + field.second + "\r\n";
    if (response.status != 304)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter_)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket_->write(head);
    output_ = response.sendBody && response.status != 304 ? response.body : QByteArray();
    outputAt_ = 0;
    state_ = State::Sending;
    arm(Wait::Send, limits_.sendTimeoutMs);
    feed();
}

void HttpConnection::feed() {
    // flush() hands the socket's buffer to the system at once (a client that ends its side
    // after its request, as "nc" does, makes the socket close on the end of input, losing what
    // is still buffered), and signals bytesWritten from within; Qt leaves out a signal nested
    // in another, so this loop looks again itself instead of waiting for one.
    feeding_ = true;
    for (;;) {
        while (outputAt_ < output_.size() && socket_->bytesToWrite() < SliceBytes) {
            const qsizetype slice = qMin(SliceBytes, output_.size() - outputAt_);
            socket_->write(output_.constData() + outputAt_, slice);
            outputAt_ += slice;
        }
        socket_->flush();
        if (state_ == State::Done || outputAt_ == output_.size() ||
            socket_->bytesToWrite() >= SliceBytes)
            break;
    }
    feeding_ = false;
    if (state_ == State::Done || outputAt_ < output_.size())
        return; // more once the client has taken some
    output_.clear();
    outputAt_ = 0;
    if (closeAfter_) {
        state_ = State::Closing;
        if (socket_->bytesToWrite() == 0)
            startLinger();
        return;
    }
    if (socket_->bytesToWrite() >= SliceBytes)
        return; // the next request waits until the client takes this answer
    state_ = State::ReadingHead;
    arm(Wait::Idle, limits_.idleTimeoutMs);
    // Queued, so that a long run of pipelined requests is no deep recursion.
    QMetaObject::invokeMethod(this, &HttpConnection::readInput, Qt::QueuedConnection);
}

void HttpConnection::wrote() {
    if (feeding_)
        return; // feed() looks again itself
    if (state_ == State::Sending) {
        arm(Wait::Send, limits_.sendTimeoutMs);
        feed();
    } else if (state_ == State::Closing && socket_->bytesToWrite() == 0) {
        startLinger();
    }
}

void HttpConnection::startLinger() {
    state_ = State::Lingering;
    // Everything is with the system: send the end of the stream after it, and read on, so that
    // input the client sent after its last request does not turn the close into a reset that
    // would take the answer with it.
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    arm(Wait::Linger, limits_.lingerMs);
    readInput();
}

void HttpConnection::timedOut() {
    end();
}

void HttpConnection::end() {
    if (state_ == State::Done)
        return;
    state_ = State::Done;
    timer_.stop();
    socket_->abort();
    emit finished();
    deleteLater();
}

QString HttpConnection::peerAddress() const {
    return socket_->peerAddress().toString();
}

} // namespace limu::tools
