#pragma once

#include "bench/http_framing.h"
#include "bench/link_timing.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace limu::bench {

// One request seen on the link and its answer.
struct Exchange {
    QByteArray front; // the name of the front it came through
    QByteArray method;
    QByteArray target;  // path and query, as sent
    int connection = 0; // serial number of its connection, from 1
    int status = 0;     // 0 until the answer's head has come
    QByteArray contentEncoding;
    qint64 upBytes = 0;    // the request, head and body
    qint64 downBytes = 0;  // the answer, as far as it reached the program
    qint64 sentNs = 0;     // the request's first byte reached the link
    qint64 answeredNs = 0; // the answer's last byte reached the program; 0 until (unless) it does

    bool answered() const { return answeredNs > 0; }
    QByteArray path() const; // the target without its query
};

// A loopback reverse proxy that plays a network link between the program and its servers.
// Each front listens on 127.0.0.1 and forwards every connection to one backend port there;
// all fronts share one link: its bandwidth in each direction (a token bucket), the delay it
// adds to each direction, and the round trip a new connection costs. Every byte and every
// request through it is counted, and each exchange is logged with its path.
//
// Bytes are read from the sender as they come, so the servers never feel the link, and handed
// to the receiver at the time the link would deliver them: one timer on the monotonic clock
// with nanosecond deadlines, nothing polled. Without throttling bytes are passed on at once.
// Lives in one thread; exchanges(), connections() and bytes() may be called from any.
class LinkProxy : public QObject {
    Q_OBJECT
public:
    explicit LinkProxy(QObject* parent = nullptr);
    ~LinkProxy() override;

    // Listens on a free port of 127.0.0.1 and forwards to backendPort; the port, or 0.
    quint16 addFront(const QByteArray& name, quint16 backendPort);
    // Takes effect for bytes handed to the link from now on; call while nothing is in flight.
    void setShape(const LinkShape& shape);

    QList<Exchange> exchanges() const; // every one so far, in the order of their requests
    int connections() const;           // connections opened so far
    qint64 bytes() const;              // bytes through the link so far, both directions

private:
    struct Front;
    struct Awaited;
    struct Relay;
    // Bytes of an answer on their way to the program: counted once they reach it.
    struct AnswerPart {
        int exchange = -1; // in the log; -1 for bytes of no answer
        bool ends = false; // the answer's last bytes
    };
    struct Delivery {
        qint64 dueNs = 0;
        QPointer<QTcpSocket> to;
        QByteArray bytes;
        bool close = false; // ends the connection once what came before is written
        AnswerPart part;
    };
    struct Direction {
        DirectionTiming timing;
        std::deque<Delivery> queue;
    };

    void accept(Front& front);
    void fromProgram(const std::shared_ptr<Relay>& relay);
    void fromServer(const std::shared_ptr<Relay>& relay);
    void programClosed(const std::shared_ptr<Relay>& relay);
    void serverClosed(const std::shared_ptr<Relay>& relay);
    // Hands bytes to one direction of the link, to be written to `to` when they arrive.
    void pass(Direction& direction, QTcpSocket* to, const QByteArray& bytes, qint64 readyNs,
              AnswerPart part);
    // Closes the socket once everything handed to the direction before has arrived.
    void closeAfter(Direction& direction, QTcpSocket* socket, AnswerPart part);
    void delivered(AnswerPart part, qint64 bytes); // logs bytes the program has received
    void deliverDue();
    void armTimer();

    LinkShape shape_;
    Direction up_;
    Direction down_;
    std::vector<std::unique_ptr<Front>> fronts_;
    int timerFd_ = -1;
    QSocketNotifier* timerNotifier_ = nullptr;
    qint64 armedNs_ = 0;

    mutable QMutex mutex_; // guards what follows: read by the benchmark's thread
    QList<Exchange> log_;
    int connections_ = 0;
    qint64 bytes_ = 0;
};

} // namespace limu::bench
