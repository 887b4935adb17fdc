#include "net/fetch_page_with_cookie.h"

#include "base/session.h"
#include "net/cookie_scope.h"
#include "net/reply_support.h"
#include "net/response_charset.h"
#include "net/wait.h"
#include "text/text_rules.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace limu {

namespace {

constexpr int MaxRedirectHops = 10;
// A peer that sends nothing for this long fails the request, as the platform client would.
constexpr int TransferTimeoutMs = 60 * 1000;
// And a peer trickling bytes may hold the batch for no longer than this, all hops together.
constexpr std::chrono::minutes HardLimit(3);

QNetworkRequest BrowserLikeRequest(const QUrl& url, const SharedState& state,
                                   const QString& referer) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(TransferTimeoutMs);
    // The headers are those of an HTTP/1.1 browser; they go out as they are set.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows; U; Windows NT 5.1; zh-CN; "
                                       "rv:1.9.2.25) Gecko/20111212 Firefox/3.6.25");
    request.setRawHeader("Accept",
                         "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Connection", "Keep-Alive");
    if (const QByteArray cookie = CookieHeaderFor(state.CapturedCookies, url); !cookie.isEmpty())
        request.setRawHeader("Cookie", cookie);
    request.setRawHeader("Referer", referer.toUtf8());
    return request;
}

// Where a redirect answer points, resolved against the address it came from; empty for any
// other answer.
QUrl RedirectTarget(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect)
        return {};
    const QUrl location = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return location.isEmpty() ? QUrl() : reply.url().resolved(location);
}

} // namespace

QString FetchPageWithCookie(Session& session, const QString& address, const QString& referer,
                            FetchOutcome* outcome) {
    FetchOutcome ignored;
    FetchOutcome& ended = outcome ? *outcome : ignored;
    ended = FetchOutcome::NotWebAddress;
    if (!address.contains(QLatin1String("ttp")))
        return {};
    QUrl url(TrimBlanks(address));
    // The fetch carries the user's marketplace session: it starts only on the marketplace's
    // hosts. A redirect elsewhere is followed without the cookies.
    if (!IsWebUrl(url) || !OnMarketHost(address))
        return {};

    Wait wait(session.clock, HardLimit);
    for (int hop = 0; hop <= MaxRedirectHops; ++hop) {
        const ReplyPtr reply(session.network.get(BrowserLikeRequest(url, session.state, referer)));
        CapReplyBody(reply.get());
        wait.wakeOn(reply.get(), &QNetworkReply::finished);
        switch (wait.until([&reply] { return reply->isFinished(); })) {
        case WaitResult::Done:
            break;
        case WaitResult::TimedOut:
            ended = FetchOutcome::TimedOut;
            return {};
        case WaitResult::Abandoned:
            ended = FetchOutcome::ProgramEnding;
            return {};
        }
        ended = ReplyOutcome(*reply);
        if (ended != FetchOutcome::Answered)
            return {};
        const QUrl next = RedirectTarget(*reply);
        if (next.isEmpty())
            return DecodeResponseText(reply->readAll(), reply->rawHeader("Content-Type"));
        // As browsers do, a redirect never leads from https down to plain http.
        const bool downgrade =
            url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http");
        ended = FetchOutcome::Refused;
        if (!IsWebUrl(next) || downgrade)
            return {};
        url = next;
    }
    return {};
}

} // namespace limu
