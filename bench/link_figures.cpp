#include "bench/link_figures.h"

namespace limu::bench {

LinkFigures CountExchanges(const QList<Exchange>& log, qsizetype from) {
    LinkFigures figures;
    for (qsizetype i = from; i < log.size(); ++i) {
        figures.bytes += log[i].upBytes + log[i].downBytes;
        ++figures.requests;
    }
    return figures;
}

QByteArray ResourceKey(const QByteArray& front, const QByteArray& target) {
    return front + ' ' + target;
}

namespace {

// Per resource, the answer of that status with the most bytes down.
QHash<QByteArray, Exchange> AnswersWithStatus(const QList<Exchange>& log,
                                              const QList<QByteArray>& queryFree, int status) {
    QHash<QByteArray, Exchange> answers;
    for (const Exchange& exchange : log) {
        if (exchange.status != status || !exchange.answered())
            continue;
        const QByteArray key = ResourceKey(
            exchange.front, queryFree.contains(exchange.front) ? exchange.path() : exchange.target);
        auto kept = answers.find(key);
        if (kept == answers.end())
            answers.insert(key, exchange);
        else if (exchange.downBytes > kept->downBytes)
            *kept = exchange;
    }
    return answers;
}

} // namespace

QHash<QByteArray, Exchange> FullAnswers(const QList<Exchange>& log,
                                        const QList<QByteArray>& queryFree) {
    return AnswersWithStatus(log, queryFree, 200);
}

QHash<QByteArray, Exchange> NotModifiedAnswers(const QList<Exchange>& log,
                                               const QList<QByteArray>& queryFree) {
    return AnswersWithStatus(log, queryFree, 304);
}

namespace {

double TransferNs(qint64 bytes, double bitsPerSecond) {
    return bitsPerSecond > 0 ? double(bytes) * 8e9 / bitsPerSecond : 0;
}

} // namespace

LowerBound Bound(const QList<QByteArray>& needed, const QHash<QByteArray, Exchange>& answers,
                 const LinkShape& shape) {
    LowerBound bound;
    double transferNs = 0;
    for (const QByteArray& key : needed) {
        const auto answer = answers.constFind(key);
        if (answer == answers.constEnd()) {
            bound.unseen.append(key);
            continue;
        }
        bound.bytes += answer->upBytes + answer->downBytes;
        ++bound.requests;
        transferNs += TransferNs(answer->upBytes, shape.up.bitsPerSecond) +
                      TransferNs(answer->downBytes, shape.down.bitsPerSecond);
    }
    bound.transferNs = qint64(transferNs);
    bound.ns = qint64(transferNs + double(bound.requests) * double(shape.roundTripNs()));
    return bound;
}

} // namespace limu::bench
