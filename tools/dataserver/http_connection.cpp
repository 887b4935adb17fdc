#include "tools/dataserver/http_connection.h"

#include "tools/dataserver/http_answer.h"

#include <QDateTime>
#include <QHostAddress>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace limu::tools {

namespace {

// What one read takes from the system; a head is at most its limit (8 KB) and one byte.
constexpr qsizetype ReadBytes = 16 * 1024;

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

HttpConnection::HttpConnection(int descriptor, const ConnectionLimits& limits, Handler handler,
                               Refusal refusal, QObject* parent)
    : QObject(parent)
    , descriptor_(descriptor)
    , limits_(limits)
    , handler_(std::move(handler))
    , refusal_(std::move(refusal))
    , readable_(descriptor, QSocketNotifier::Read)
    , writable_(descriptor, QSocketNotifier::Write) {
    const int on = 1;
    ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    writable_.setEnabled(false);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &HttpConnection::end);
    connect(&readable_, &QSocketNotifier::activated, this, &HttpConnection::readInput);
    connect(&writable_, &QSocketNotifier::activated, this, &HttpConnection::send);
    arm(Wait::Idle, limits_.idleTimeoutMs);
    // The first request is read from the event loop, so that nothing ends the connection
    // before its owner has heard of it.
}

HttpConnection::~HttpConnection() {
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    ::close(descriptor_);
}

void HttpConnection::arm(Wait wait, int ms) {
    wait_ = wait;
    timer_.start(ms);
}

void HttpConnection::readInput() {
    char buffer[ReadBytes];
    if (state_ == State::Lingering) {
        // Discarded; the end of the client's stream, or its reset, ends the connection.
        for (;;) {
            const ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, 0);
            if (got > 0)
                continue;
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                end();
            return;
        }
    }
    if (state_ != State::ReadingHead)
        return;
    // A head's worth at most: the rest waits in the system, and the client with it.
    const qsizetype room = limits_.head.maxHeadBytes + 1 - input_.size();
    if (room > 0 && !inputEnded_) {
        const ssize_t got =
            ::recv(descriptor_, buffer, size_t(qMin<qsizetype>(room, sizeof buffer)), 0);
        if (got > 0) {
            input_.append(buffer, got);
        } else if (got == 0) {
            inputEnded_ = true;
            readable_.setEnabled(false);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            end();
            return;
        }
    }
    takeHead();
}

void HttpConnection::takeHead() {
    if (state_ != State::ReadingHead)
        return; // a queued call, after the input has been read meanwhile
    if (input_.isEmpty()) {
        if (inputEnded_)
            end(); // the client is done, and every answer has gone out
        return;
    }
    if (wait_ != Wait::Head)
        arm(Wait::Head, limits_.headerTimeoutMs); // the first byte of this request
    HeadParse parse = ParseRequestHead(input_, limits_.head);
    if (parse.state == HeadParse::Incomplete) {
        if (inputEnded_)
            end(); // a head that can never be completed
        return;
    }
    timer_.stop();
    state_ = State::Handling;
    readable_.setEnabled(false);
    if (parse.state == HeadParse::Refused) {
        refuse(parse.status, parse.head.method);
        return;
    }
    input_.remove(0, parse.length);
    keepAlive_ = parse.head.keepAlive;
    handler_(this, parse.head);
}

void HttpConnection::refuse(int status, const QByteArray& method) {
    if (refusal_)
        refusal_(status);
    HttpResponse refused;
    refused.status = status;
    refused.headers.append(HeaderField("Content-Type", "text/plain; charset=utf-8"));
    if (status == 405)
        refused.headers.append(HeaderField("Allow", "GET, HEAD"));
    refused.body = ReasonPhrase(status) + '\n';
    refused.sendBody = method != "HEAD";
    refused.close = true;
    respond(refused);
}

void HttpConnection::turnAway(int status, const QByteArray& text) {
    if (state_ != State::ReadingHead)
        return;
    if (refusal_)
        refusal_(status);
    timer_.stop();
    state_ = State::Handling;
    readable_.setEnabled(false);
    keepAlive_ = false;
    HttpResponse response;
    response.status = status;
    response.headers.append(HeaderField("Content-Type", "text/plain; charset=utf-8"));
    response.body = text;
    respond(response);
}

void HttpConnection::respond(HttpResponse response) {
    if (state_ != State::Handling)
        return;
    closeAfter_ = response.close || !keepAlive_;
    head_ = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
            ReasonPhrase(response.status) +
            "\r\nDate: " + HttpDate(QDateTime::currentDateTimeUtc()) + "\r\n";
    for (const auto& field : response.headers)
        head_ += field.first + ": " + field.second + "\r\n";
    if (response.status != 304)
        head_ += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (closeAfter_)
        head_ += "Connection: close\r\n";
    head_ += "\r\n";
    body_ = response.sendBody && response.status != 304 ? response.body : QByteArray();
    sent_ = 0;
    state_ = State::Sending;
    arm(Wait::Send, limits_.sendTimeoutMs);
    send();
}

void HttpConnection::send() {
    if (state_ != State::Sending)
        return;
    // As much as the system takes at once, head and body in one call: its buffer, sized to
    // the client's pace, is all that stands between the body and the client.
    bool progressed = false;
    while (sent_ < head_.size() + body_.size()) {
        iovec pieces[2];
        int count = 0;
        if (sent_ < head_.size()) {
            pieces[count++] = {const_cast<char*>(head_.constData()) + sent_,
                               size_t(head_.size() - sent_)};
        }
        const qsizetype bodyAt = qMax<qsizetype>(0, sent_ - head_.size());
        if (bodyAt < body_.size()) {
            pieces[count++] = {const_cast<char*>(body_.constData()) + bodyAt,
                               size_t(body_.size() - bodyAt)};
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        const ssize_t written = ::sendmsg(descriptor_, &message, MSG_NOSIGNAL);
        if (written > 0) {
            sent_ += written;
            progressed = true;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writable_.setEnabled(true);
            if (progressed)
                arm(Wait::Send, limits_.sendTimeoutMs);
            return;
        } else {
            end(); // the client has gone
            return;
        }
    }
    writable_.setEnabled(false);
    answerSent();
}

void HttpConnection::answerSent() {
    head_.clear();
    body_.clear();
    sent_ = 0;
    if (closeAfter_) {
        startLinger();
        return;
    }
    state_ = State::ReadingHead;
    arm(Wait::Idle, limits_.idleTimeoutMs);
    readable_.setEnabled(!inputEnded_);
    // Queued, so that a long run of pipelined requests is no deep recursion.
    QMetaObject::invokeMethod(this, &HttpConnection::takeHead, Qt::QueuedConnection);
}

void HttpConnection::startLinger() {
    if (inputEnded_) {
        end(); // nothing more will come: the system sends the rest, then the end of the stream
        return;
    }
    state_ = State::Lingering;
    // Everything is with the system: send the end of the stream after it, and read on, so that
    // input the client sent after its last request does not turn the close into a reset that
    // would take the answer with it.
    ::shutdown(descriptor_, SHUT_WR);
    arm(Wait::Linger, limits_.lingerMs);
    readable_.setEnabled(true);
}

void HttpConnection::end() {
    if (state_ == State::Done)
        return;
    state_ = State::Done;
    timer_.stop();
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    emit finished();
    deleteLater();
}

QString HttpConnection::peerAddress() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(descriptor_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return {};
    QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    // An IPv4 client of a dual-stack listener is named as IPv4, as a Qt socket names it.
    bool ipv4 = false;
    if (const quint32 v4 = address.toIPv4Address(&ipv4); ipv4)
        address = QHostAddress(v4);
    return address.toString();
}

} // namespace limu::tools
