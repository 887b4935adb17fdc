#include "bench/link_proxy.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <sys/timerfd.h>
#include <unistd.h>

namespace limu::bench {

namespace {

// Bytes are handed to the link in slices of at most this size, so that connections sharing
// it take turns and the receiver sees a transfer arrive bit by bit, as on a real link.
constexpr qsizetype SliceBytes = 4096;

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Writes now rather than on the event loop's next turn; a connection still being opened
// keeps the bytes until it is open.
void WriteNow(QTcpSocket* socket, const QByteArray& bytes) {
    socket->write(bytes);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->flush();
}

} // namespace

QByteArray Exchange::path() const {
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

struct LinkProxy::Front {
    QByteArray name;
    quint16 backendPort = 0;
    QTcpServer server;
};

struct LinkProxy::Awaited {
    int index = 0; // in the log
    bool headRequest = false;
};

struct LinkProxy::Relay {
    QByteArray front;
    int serial = 0;
    QPointer<QTcpSocket> program;
    QPointer<QTcpSocket> server;
    bool programGone = false;
    bool serverGone = false;
    HttpFraming requests{HttpFraming::Side::Requests};
    HttpFraming answers{HttpFraming::Side::Responses};
    int reading = -1;             // the log index of the request being read
    std::deque<Awaited> awaiting; // requests read whose answers have not ended, oldest first
    qint64 sendableFromNs = 0;
};

LinkProxy::LinkProxy(QObject* parent)
    : QObject(parent)
    , timerFd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    timerNotifier_ = new QSocketNotifier(timerFd_, QSocketNotifier::Read, this);
    connect(timerNotifier_, &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        if (::read(timerFd_, &expirations, sizeof expirations) < 0) {
            // Nothing to read: a wake-up for a deadline re-armed meanwhile.
        }
        armedNs_ = 0;
        deliverDue();
    });
}

LinkProxy::~LinkProxy() {
    delete timerNotifier_;
    ::close(timerFd_);
}

quint16 LinkProxy::addFront(const QByteArray& name, quint16 backendPort) {
    auto front = std::make_unique<Front>();
    front->name = name;
    front->backendPort = backendPort;
    if (!front->server.listen(QHostAddress::LocalHost, 0))
        return 0;
    Front& added = *front;
    connect(&added.server, &QTcpServer::newConnection, this, [this, &added] { accept(added); });
    fronts_.push_back(std::move(front));
    return added.server.serverPort();
}

void LinkProxy::setShape(const LinkShape& shape) {
    shape_ = shape;
    up_.timing = DirectionTiming(shape.up);
    down_.timing = DirectionTiming(shape.down);
}

QList<Exchange> LinkProxy::exchanges() const {
    const QMutexLocker lock(&mutex_);
    return log_;
}

int LinkProxy::connections() const {
    const QMutexLocker lock(&mutex_);
    return connections_;
}

qint64 LinkProxy::bytes() const {
    const QMutexLocker lock(&mutex_);
    return bytes_;
}

void LinkProxy::accept(Front& front) {
    while (QTcpSocket* program = front.server.nextPendingConnection()) {
        auto relay = std::make_shared<Relay>();
        relay->front = front.name;
        relay->program = program;
        relay->server = new QTcpSocket(this);
        program->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (shape_.connectCostsRoundTrip)
            relay->sendableFromNs = MonotonicNs() + shape_.roundTripNs();
        {
            const QMutexLocker lock(&mutex_);
            relay->serial = ++connections_;
        }
        QTcpSocket* server = relay->server;
        connect(server, &QTcpSocket::connected, server,
                [server] { server->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        connect(program, &QTcpSocket::readyRead, this, [this, relay] { fromProgram(relay); });
        connect(server, &QTcpSocket::readyRead, this, [this, relay] { fromServer(relay); });
        connect(program, &QTcpSocket::stateChanged, this,
                [this, relay](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState)
                        programClosed(relay);
                });
        connect(server, &QTcpSocket::stateChanged, this,
                [this, relay](QAbstractSocket::SocketState state) {
                    if (state == QAbstractSocket::UnconnectedState)
                        serverClosed(relay);
                });
        server->connectToHost(QHostAddress::LocalHost, front.backendPort);
    }
}

void LinkProxy::fromProgram(const std::shared_ptr<Relay>& relay) {
    const QByteArray data = relay->program->readAll();
    const qint64 nowNs = MonotonicNs();
    {
        const QMutexLocker lock(&mutex_);
        bytes_ += data.size();
        qsizetype at = 0;
        while (at < data.size()) {
            if (!relay->requests.inMessage()) {
                if (IsLineBreak(data[at])) { // blank lines between requests belong to none
                    ++at;
                    continue;
                }
                Exchange exchange;
                exchange.front = relay->front;
                exchange.connection = relay->serial;
                exchange.sentNs = nowNs;
                relay->reading = int(log_.size());
                log_.append(exchange);
            }
            const HttpFraming::Step step = relay->requests.read(QByteArrayView(data).sliced(at));
            Exchange& exchange = log_[relay->reading];
            exchange.upBytes += step.taken;
            if (step.headEnded) {
                const QList<QByteArray> parts = relay->requests.startLine().split(' ');
                exchange.method = parts.value(0);
                exchange.target = parts.value(1);
            }
            if (step.messageEnded) {
                relay->awaiting.push_back({relay->reading, exchange.method == "HEAD"});
                relay->reading = -1;
            }
            at += step.taken;
        }
    }
    if (relay->server)
        pass(up_, relay->server, data, std::max(nowNs, relay->sendableFromNs), AnswerPart());
}

void LinkProxy::fromServer(const std::shared_ptr<Relay>& relay) {
    const QByteArray data = relay->server->readAll();
    const qint64 nowNs = MonotonicNs();
    {
        const QMutexLocker lock(&mutex_);
        bytes_ += data.size();
    }
    qsizetype at = 0;
    while (at < data.size()) {
        if (relay->awaiting.empty()) { // an answer to no request: passed on, logged nowhere
            pass(down_, relay->program, data.mid(at), nowNs, AnswerPart());
            break;
        }
        const Awaited awaited = relay->awaiting.front();
        const HttpFraming::Step step =
            relay->answers.read(QByteArrayView(data).sliced(at), awaited.headRequest);
        bool ends = false;
        if (step.headEnded || step.messageEnded) {
            const QMutexLocker lock(&mutex_);
            Exchange& exchange = log_[awaited.index];
            if (step.headEnded) {
                exchange.status = relay->answers.status();
                exchange.contentEncoding = relay->answers.field("Content-Encoding");
            }
            ends = step.messageEnded && exchange.status >= 200; // 1xx: the real one follows
        }
        if (ends)
            relay->awaiting.pop_front();
        pass(down_, relay->program, data.mid(at, step.taken), nowNs, {awaited.index, ends});
        at += step.taken;
    }
}

void LinkProxy::programClosed(const std::shared_ptr<Relay>& relay) {
    if (relay->programGone)
        return;
    relay->programGone = true;
    if (relay->server)
        closeAfter(up_, relay->server, {});
    relay->program->deleteLater();
}

void LinkProxy::serverClosed(const std::shared_ptr<Relay>& relay) {
    if (relay->serverGone)
        return;
    relay->serverGone = true;
    AnswerPart part;
    if (relay->answers.endsWithConnection() && !relay->awaiting.empty()) {
        part = {relay->awaiting.front().index, true};
        relay->awaiting.pop_front();
    }
    if (relay->program)
        closeAfter(down_, relay->program, part);
    relay->server->deleteLater();
}

void LinkProxy::pass(Direction& direction, QTcpSocket* to, const QByteArray& bytes, qint64 readyNs,
                     AnswerPart part) {
    if (to == nullptr) // the receiver has gone: nothing is delivered
        return;
    if (!shape_.throttled() && direction.queue.empty()) {
        WriteNow(to, bytes);
        delivered(part, bytes.size());
        return;
    }
    for (qsizetype at = 0; at < bytes.size(); at += SliceBytes) {
        Delivery delivery;
        delivery.bytes = bytes.mid(at, SliceBytes);
        delivery.to = to;
        delivery.dueNs = direction.timing.arrival(readyNs, delivery.bytes.size());
        delivery.part = {part.exchange, part.ends && at + SliceBytes >= bytes.size()};
        direction.queue.push_back(std::move(delivery));
    }
    armTimer();
}

void LinkProxy::delivered(AnswerPart part, qint64 bytes) {
    if (part.exchange < 0)
        return;
    const qint64 nowNs = MonotonicNs();
    const QMutexLocker lock(&mutex_);
    Exchange& exchange = log_[part.exchange];
    exchange.downBytes += bytes;
    if (part.ends)
        exchange.answeredNs = nowNs;
}

void LinkProxy::closeAfter(Direction& direction, QTcpSocket* socket, AnswerPart part) {
    if (direction.queue.empty() && !shape_.throttled()) {
        delivered(part, 0);
        socket->disconnectFromHost();
        return;
    }
    Delivery close;
    close.to = socket;
    close.close = true;
    close.part = part;
    close.dueNs = MonotonicNs() + (&direction == &up_ ? shape_.up.delayNs : shape_.down.delayNs);
    if (!direction.queue.empty())
        close.dueNs = std::max(close.dueNs, direction.queue.back().dueNs);
    direction.queue.push_back(std::move(close));
    armTimer();
}

void LinkProxy::deliverDue() {
    const qint64 nowNs = MonotonicNs();
    for (Direction* direction : {&up_, &down_}) {
        while (!direction->queue.empty() && direction->queue.front().dueNs <= nowNs) {
            const Delivery delivery = std::move(direction->queue.front());
            direction->queue.pop_front();
            // Bytes for a connection the program has closed never reach it and are not counted.
            if (!delivery.to || delivery.to->state() == QAbstractSocket::UnconnectedState)
                continue;
            if (delivery.close) {
                delivered(delivery.part, 0);
                delivery.to->disconnectFromHost();
            } else {
                WriteNow(delivery.to, delivery.bytes);
                delivered(delivery.part, delivery.bytes.size());
            }
        }
    }
    armTimer();
}

void LinkProxy::armTimer() {
    qint64 nextNs = 0;
    for (const Direction* direction : {&up_, &down_}) {
        if (!direction->queue.empty()) {
            const qint64 dueNs = direction->queue.front().dueNs;
            nextNs = nextNs == 0 ? dueNs : std::min(nextNs, dueNs);
        }
    }
    if (nextNs == 0 || nextNs == armedNs_)
        return;
    // A deadline already past fires at once.
    itimerspec deadline{};
    deadline.it_value.tv_sec = nextNs / 1000000000;
    deadline.it_value.tv_nsec = nextNs % 1000000000;
    timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &deadline, nullptr);
    armedNs_ = nextNs;
}

} // namespace limu::bench
