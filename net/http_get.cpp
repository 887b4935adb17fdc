#include "net/http_get.h"

#include "base/session.h"
#include "net/reply_support.h"
#include "net/wait.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace limu {

namespace {

WaitResult WaitForReply(Session& session, QNetworkReply* reply, WaitMode waitMode) {
    Wait wait(session.clock, WaitLimit(waitMode));
    wait.wakeOn(reply, &QNetworkReply::finished);
    WaitResult result = wait.until([reply] { return reply->isFinished(); });
    if (result == WaitResult::TimedOut) {
        // Read the state once more: the network thread may have finished the transfer and
        // queued the news to the reply while the limit timer woke us. Delivering what is
        // already queued lets such a reply count as done instead of being sent again.
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        if (reply->isFinished())
            result = WaitResult::Done;
    }
    return result;
}

HttpGetResult Failed(FetchOutcome outcome) {
    HttpGetResult result;
    result.outcome = outcome;
    return result;
}

HttpGetResult ResultOf(QNetworkReply& reply) {
    HttpGetResult result;
    result.outcome = ReplyOutcome(reply);
    if (result.outcome != FetchOutcome::Answered)
        return result;
    result.body = reply.readAll();
    result.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.entityTag = reply.rawHeader("ETag");
    result.lastModified = reply.rawHeader("Last-Modified");
    return result;
}

} // namespace

HttpGetResult HttpGet(Session& session, const WebAddress& address, WaitMode waitMode,
                      const RequestHeaders& headers) {
    if (!IsWebUrl(address.url))
        return Failed(FetchOutcome::NotWebAddress);
    QNetworkRequest request(address.url);
    if (!headers.isEmpty()) {
        // The caller asks the server itself (whether a kept text is current, say); no cache may
        // answer in its place. The client then adds "Cache-Control: no-cache" and "Pragma:
        // no-cache", which is why a request without headers of the caller's goes without it.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ReplyPtr reply(session.network.get(request));
        CapReplyBody(reply.get());
        switch (WaitForReply(session, reply.get(), waitMode)) {
        case WaitResult::Done:
            return ResultOf(*reply);
        case WaitResult::Abandoned:
            return Failed(FetchOutcome::ProgramEnding);
        case WaitResult::TimedOut:
            break; // the reply is aborted as it goes; send again
        }
    }
    return Failed(FetchOutcome::TimedOut);
}

} // namespace limu
