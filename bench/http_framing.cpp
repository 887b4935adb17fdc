#include "bench/http_framing.h"

#include <QList>
#include <algorithm>

namespace limu::bench {

namespace {

constexpr QByteArrayView HeadEnd("\r\n\r\n");

} // namespace

HttpFraming::HttpFraming(Side side)
    : side_(side) {
}

QByteArray HttpFraming::startLine() const {
    const qsizetype end = head_.indexOf("\r\n");
    return end < 0 ? head_ : head_.left(end);
}

QByteArray HttpFraming::field(QByteArrayView name) const {
    const QList<QByteArray> lines = head_.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 &&
            QByteArrayView(lines[i]).first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    return {};
}

int HttpFraming::status() const {
    const QList<QByteArray> parts = startLine().split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

bool HttpFraming::takeLine(QByteArrayView data, qsizetype& at, QByteArray& line) {
    const qsizetype end = data.indexOf('\n', at);
    if (end < 0) {
        line_ += data.sliced(at);
        at = data.size();
        return false;
    }
    line = line_ + data.sliced(at, end + 1 - at).toByteArray();
    line_.clear();
    at = end + 1;
    return true;
}

void HttpFraming::startBody(bool bodylessResponse, Step& step) {
    step.headEnded = true;
    const bool chunked = field("Transfer-Encoding").toLower().contains("chunked");
    bool sized = false;
    const qint64 length = field("Content-Length").toLongLong(&sized);
    if (side_ == Side::Responses) {
        const int code = status();
        if (bodylessResponse || (code >= 100 && code < 200) || code == 204 || code == 304) {
            state_ = State::Idle;
        } else if (chunked) {
            state_ = State::ChunkSize;
        } else if (sized) {
            state_ = length > 0 ? State::Length : State::Idle;
        } else {
            state_ = State::UntilClose;
        }
    } else if (chunked) {
        state_ = State::ChunkSize;
    } else {
        state_ = sized && length > 0 ? State::Length : State::Idle;
    }
    remaining_ = length;
    step.messageEnded = state_ == State::Idle;
}

HttpFraming::Step HttpFraming::read(QByteArrayView data, bool bodylessResponse) {
    Step step;
    qsizetype at = 0;
    while (at < data.size() && !step.headEnded && !step.messageEnded) {
        switch (state_) {
        case State::Idle:
            head_.clear();
            state_ = State::Head;
            break;
        case State::Head: {
            // The head's end may straddle two reads: search from three bytes before the new data.
            const qsizetype before = std::min<qsizetype>(head_.size(), HeadEnd.size() - 1);
            head_ += data.sliced(at);
            const qsizetype end =
                head_.indexOf(HeadEnd, head_.size() - (data.size() - at) - before);
            if (end < 0) {
                at = data.size();
                break;
            }
            const qsizetype extra = head_.size() - (end + HeadEnd.size());
            at = data.size() - extra;
            head_.truncate(end);
            startBody(bodylessResponse, step);
            break;
        }
        case State::Length: {
            const qint64 take = std::min<qint64>(remaining_, data.size() - at);
            at += take;
            remaining_ -= take;
            if (remaining_ == 0) {
                state_ = State::Idle;
                step.messageEnded = true;
            }
            break;
        }
        case State::ChunkSize: {
            QByteArray line;
            if (!takeLine(data, at, line))
                break;
            const qsizetype extension = line.indexOf(';');
            remaining_ = line.left(extension < 0 ? line.size() : extension)
                             .trimmed()
                             .toLongLong(nullptr, 16);
            state_ = remaining_ > 0 ? State::ChunkData : State::Trailers;
            break;
        }
        case State::ChunkData: {
            const qint64 take = std::min<qint64>(remaining_, data.size() - at);
            at += take;
            remaining_ -= take;
            if (remaining_ == 0)
                state_ = State::ChunkEnd;
            break;
        }
        case State::ChunkEnd:
        case State::Trailers: {
            QByteArray line;
            if (!takeLine(data, at, line))
                break;
            if (state_ == State::ChunkEnd) {
                state_ = State::ChunkSize;
            } else if (line.trimmed().isEmpty()) {
                state_ = State::Idle;
                step.messageEnded = true;
            }
            break;
        }
        case State::UntilClose:
            at = data.size();
            break;
        }
    }
    step.taken = at;
    return step;
}

} // namespace limu::bench
