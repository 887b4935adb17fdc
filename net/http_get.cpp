#include "net/http_get.h"

#include "base/session.h"
#include "net/reply_support.h"
#include "net/wait.h"
#include "text/text_rules.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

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

} // namespace

HttpGetResult HttpGet(Session& session, const QString& address, WaitMode waitMode) {
    // A URL parser drops leading and trailing blanks of an address, as a browser does.
    const QUrl url(TrimBlanks(address));
    if (!IsWebUrl(url))
        return {{}, FetchOutcome::NotWebAddress};
    const QNetworkRequest request(url);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ReplyPtr reply(session.network.get(request));
        CapReplyBody(reply.get());
        switch (WaitForReply(session, reply.get(), waitMode)) {
        case WaitResult::Done: {
            const FetchOutcome outcome = ReplyOutcome(*reply);
            return {outcome == FetchOutcome::Answered ? reply->readAll() : QByteArray(), outcome};
        }
        case WaitResult::Abandoned:
            return {{}, FetchOutcome::ProgramEnding};
        case WaitResult::TimedOut:
            break; // the reply is aborted as it goes; send again
        }
    }
    return {{}, FetchOutcome::TimedOut};
}

} // namespace limu
