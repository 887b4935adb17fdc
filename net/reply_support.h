#pragma once

#include "net/fetch_outcome.h"

#include <QtGlobal>
#include <memory>

class QNetworkReply;
class QUrl;

namespace limu {

// A body past this size fails its request: a hostile peer must not be able to fill memory.
constexpr qint64 MaxBodyBytes = qint64(64) * 1024 * 1024;

// Only web addresses are fetched; the network access would also read local files and
// resources, which no page address may reach.
bool IsWebUrl(const QUrl& url);

// Ends reply (as failed, too large) once its declared or received body passes MaxBodyBytes.
// The body is counted as it arrives, decompressed, as it would sit in memory.
void CapReplyBody(QNetworkReply* reply);

// True when the finished reply holds an answer of the peer, an error status included; false
// for a transfer that failed, was aborted, ran into a redirect loop or a refused redirect, or
// ended before the body had the length its head declared.
bool ReplyAnswered(const QNetworkReply& reply);

// A finished reply as a fetch outcome: answered, too large (ended by the cap) or refused.
FetchOutcome ReplyOutcome(const QNetworkReply& reply);

// Throws a reply away, aborting it first when it is still running. abort() emits finished()
// at once, so whoever waited on the reply must have stopped listening by then.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const;
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace limu
