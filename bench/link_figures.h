#pragma once

#include "bench/link_proxy.h"
#include "bench/link_timing.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace limu::bench {

// What one case cost on the link.
struct LinkFigures {
    qint64 wallNs = 0;
    qint64 bytes = 0; // both directions, heads and bodies
    int requests = 0;
    int connections = 0; // opened during the case
};

// The exchanges of log from index `from` on: their bytes and number.
LinkFigures CountExchanges(const QList<Exchange>& log, qsizetype from);

// A resource is named by its front and target: "pages /item.htm?id=42".
QByteArray ResourceKey(const QByteArray& front, const QByteArray& target);

// The full answer of every resource in the log, as the link carried it in this run: the
// exchange answered 200 with the most bytes down. On the fronts in queryFree a resource is
// named by its path alone, since there the query never changes the answer (the data server's
// fixed "t" values and fresh numbers).
QHash<QByteArray, Exchange> FullAnswers(const QList<Exchange>& log,
                                        const QList<QByteArray>& queryFree);

// The same for the answers "304 Not Modified": what a conditional request for a resource the
// program holds already, and its answer, cost on the link.
QHash<QByteArray, Exchange> NotModifiedAnswers(const QList<Exchange>& log,
                                               const QList<QByteArray>& queryFree);

// The least a result can cost on the link: each resource it depends on fetched once, in turn,
// with the bytes of its answer in answers (and of the request for it) at the link's bandwidth,
// plus one round trip per request. Connections are taken as open already. It is the bound of
// fetching one request after another: requests sent together would share their round trips,
// so transferNs, the bytes at the bandwidth alone, is given beside it.
struct LowerBound {
    qint64 bytes = 0;
    int requests = 0;
    qint64 ns = 0;
    qint64 transferNs = 0;
    QList<QByteArray> unseen; // needed resources the log never carried in full
};
LowerBound Bound(const QList<QByteArray>& needed, const QHash<QByteArray, Exchange>& answers,
                 const LinkShape& shape);

} // namespace limu::bench
