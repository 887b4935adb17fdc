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

QHash<QByteArray, Exchange> FullAnswers(const QList<Exchange>& log,
                                        const QList<QByteArray>& queryFree) {
    QHash<QByteArray, Exchange> full;
    for (const Exchange& exchange : log) {
        if (exchange.status != 200 || !exchange.answered())
            continue;
        const QByteArray key = ResourceKey(
            exchange.front, queryFree.contains(exchange.front) ? exchange.path() : exchange.target);
        auto kept = full.find(key);
        if (kept == full.end())
            full.insert(key, exchange);
        else if (exchange.downBytes > kept->downBytes)
            *kept = exchange;
    }
    return full;
}

namespace {

double TransferNs(qint64 bytes, double bitsPerSecond) {
    return bitsPerSecond > 0 ? double(bytes) * 8e9 / bitsPerSecond : 0;
}

} // namespace

LowerBound Bound(const QList<QByteArray>& needed, const QHash<QByteArray, Exchange>& full,
                 const LinkShape& shape) {
    LowerBound bound;
    double ns = 0;
    for (const QByteArray& key : needed) {
        const auto answer = full.constFind(key);
        if (answer == full.constEnd()) {
            bound.unseen.append(key);
            continue;
        }
        bound.bytes += answer->upBytes + answer->downBytes;
        ++bound.requests;
        ns += TransferNs(answer->upBytes, shape.up.bitsPerSecond) +
              TransferNs(answer->downBytes, shape.down.bitsPerSecond) + double(shape.roundTripNs());
    }
    bound.ns = qint64(ns);
    return bound;
}

} // namespace limu::bench
