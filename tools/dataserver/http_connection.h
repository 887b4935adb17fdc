#pragma once

#include "tools/dataserver/http_head.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>

namespace limu::tools {

// What one connection may cost: its head (HeadLimits) and its time.
struct ConnectionLimits {
    HeadLimits head;
    int headerTimeoutMs = 10000; // from the first byte of a request to the end of its head
    int idleTimeoutMs = 15000;   // between requests on a kept connection
    int sendTimeoutMs = 30000;   // while the client takes none of an answer
    int lingerMs = 2000;         // reading what the client still sends after the last answer
};

using HeaderField = QPair<QByteArray, QByteArray>;

struct HttpResponse {
    int status = 200;
    QList<HeaderField> headers; // besides Date, Content-Length and Connection
    QByteArray body;            // shared with its source, handed to the socket a slice at a time
    bool sendBody = true;       // false for HEAD: the length of the body is announced, no more
    bool close = false;         // end the connection after this answer
};

// One client connection on a connected, non-blocking socket descriptor, which it owns: reads
// one request head at a time (strictly, within its limits), hands it to the handler and sends
// the answer before it reads the next, so that a client that pipelines requests and never
// reads the answers holds at most a head's worth of input here and what the system buffers.
// An answer goes to the system as fast as it takes it, straight from the shared body. A client
// that ends its sending side after its requests (as "nc -N" does) gets every answer whole,
// then the connection ends. A connection that ends after an answer stops sending, reads what
// the client still sends for a moment and then closes, so that the answer is not lost to a
// reset. The object deletes itself once the connection is over.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(HttpConnection*, const RequestHead&)>;
    using Refusal = std::function<void(int status)>;

    HttpConnection(int descriptor, const ConnectionLimits& limits, Handler handler, Refusal refusal,
                   QObject* parent);
    ~HttpConnection() override;

    // The answer to the request last handed to the handler: once per request, at once or
    // later from the event loop. Ignored when the client has left meanwhile.
    void respond(HttpResponse response);

    // Answers status with text before reading any request, and ends the connection: for a
    // client turned away at once.
    void turnAway(int status, const QByteArray& text);

    QString peerAddress() const; // the client's address, as text

signals:
    void finished();

private:
    enum class State { ReadingHead, Handling, Sending, Lingering, Done };
    enum class Wait { Idle, Head, Send, Linger };

    void readInput();
    void takeHead();
    void refuse(int status, const QByteArray& method);
    void send();
    void answerSent();
    void startLinger();
    void arm(Wait wait, int ms);
    void end();

    int descriptor_;
    ConnectionLimits limits_;
    Handler handler_;
    Refusal refusal_;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    State state_ = State::ReadingHead;
    Wait wait_ = Wait::Idle;
    QTimer timer_;
    QByteArray input_;
    bool inputEnded_ = false; // the client has ended its sending side
    QByteArray head_;         // the answer being sent: its head, then its body
    QByteArray body_;
    qsizetype sent_ = 0; // of head_ and body_ together
    bool keepAlive_ = true;
    bool closeAfter_ = false;
};

// The reason phrase of a status this server sends.
QByteArray ReasonPhrase(int status);

} // namespace limu::tools
