#include "net/http_get.h"

#include "app/session.h"
#include "net/reply_support.h"
#include "net/wait.h"
#include "net/wait_mode.h"
#include "text/text_rules.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace limu {

namespace {

WaitResult WaitForReply(Session& session, QNetworkReply* reply, int waitMode) {
    const bool fiveSeconds = waitMode == wait_mode::FiveSeconds;
    Wait wait(session.clock, fiveSeconds ? ClockUnit::Second : ClockUnit::Minute,
              fiveSeconds ? 5 : 1);
    wait.wakeOn(reply, &QNetworkReply::finished);
    WaitResult result = wait.until([reply] { return reply->isFinished(); });
    if (result == WaitResult::TimedOut) {
        // Read the state once more: the network thread may have finished the transfer and
        // queued the news to the reply while the boundary timer woke us. Delivering what is
        // already queued lets such a reply count as done instead of being sent again.
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        if (reply->isFinished())
            result = WaitResult::Done;
    }
    return result;
}

} // namespace

QByteArray HttpGetBody(Session& session, const QString& address, int waitMode) {
    // A URL parser drops leading and trailing blanks of an address, as a browser does.
    const QUrl url(TrimBlanks(address));
    if (!IsWebUrl(url))
        return {};
    const QNetworkRequest request(url);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ReplyPtr reply(session.network.get(request));
        CapReplyBody(reply.get());
        switch (WaitForReply(session, reply.get(), waitMode)) {
        case WaitResult::Done:
            return ReplyAnswered(*reply) ? reply->readAll() : QByteArray();
        case WaitResult::Abandoned:
            return {};
        case WaitResult::TimedOut:
            break; // the reply is aborted as it goes; send again
        }
    }
    return {};
}

} // namespace limu
