#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace limu::bench {

// Finds where HTTP/1.1 messages begin and end in one direction of a connection, as the bytes
// come, keeping nothing but the current head: heads, bodies sized by Content-Length, chunked
// bodies and bodies that end with the connection.
class HttpFraming {
public:
    enum class Side { Requests, Responses };
    explicit HttpFraming(Side side);

    struct Step {
        qsizetype taken = 0;       // bytes of data read
        bool headEnded = false;    // a head ended with the last byte taken: head() holds it
        bool messageEnded = false; // a message ended with the last byte taken
    };

    // Reads from data up to the end of the next head or message, or to the end of data; call
    // again with the rest. bodylessResponse: the response whose head ends in this step answers
    // a HEAD request, so it has no body whatever its fields say.
    Step read(QByteArrayView data, bool bodylessResponse = false);

    // The head read last: its start line and fields, without the blank line after them.
    const QByteArray& head() const { return head_; }
    QByteArray startLine() const;
    QByteArray field(QByteArrayView name) const; // the first one of that name, trimmed
    int status() const;                          // of a response head; 0 when unreadable

    // Bytes of a message have been read that did not end it yet.
    bool inMessage() const { return state_ != State::Idle; }
    // The message being read ends only when the connection does.
    bool endsWithConnection() const { return state_ == State::UntilClose; }

private:
    enum class State { Idle, Head, Length, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose };

    void startBody(bool bodylessResponse, Step& step);
    bool takeLine(QByteArrayView data, qsizetype& at, QByteArray& line);

    Side side_;
    State state_ = State::Idle;
    QByteArray head_;
    QByteArray line_; // the unfinished line of a chunk size or trailer
    qint64 remaining_ = 0;
};

} // namespace limu::bench
