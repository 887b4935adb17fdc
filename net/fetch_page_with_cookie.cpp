#include "net/fetch_page_with_cookie.h"

#include "base/session.h"
#include "net/cookie_scope.h"
#include "net/reply_support.h"
#include "net/response_charset.h"
#include "net/wait.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace limu {

namespace {

constexpr int MaxRedirectHops = 10;
// A hop whose peer sends nothing for this long fails the fetch as timed out: silence counts
// from the hop's request until the first bytes of its answer (the head included), then from
// the last bytes that came. Read on the session's clock, as every limit of the program is.
constexpr std::chrono::minutes SilenceLimit(1);
// And a peer trickling bytes may hold the batch for no longer than this, all hops together,
// counted from the first request whatever the bytes that come meanwhile.
constexpr std::chrono::minutes HardLimit(3);

QNetworkRequest BrowserLikeRequest(const QUrl& url, const SharedState& state,
                                   const QString& referer) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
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

FetchedPage FetchPageWithCookie(Session& session, const WebAddress& address,
                                const QString& referer) {
    FetchedPage page;
    if (!address.text.contains(QLatin1String("ttp")))
        return page;
    QUrl url = address.url;
    // The fetch carries the user's marketplace session: it starts only on the marketplace's
    // hosts. A redirect elsewhere is followed without the cookies.
    if (!IsWebUrl(url) || !address.onMarketHost)
        return page;

    Wait wait(session.clock, HardLimit);
    for (int hop = 0; hop <= MaxRedirectHops; ++hop) {
        const ReplyPtr reply(session.network.get(BrowserLikeRequest(url, session.state, referer)));
        CapReplyBody(reply.get());
        wait.wakeOn(reply.get(), &QNetworkReply::finished);
        wait.limitSilence(SilenceLimit);
        wait.heardOn(reply.get(), &QNetworkReply::metaDataChanged);
        wait.heardOn(reply.get(), &QNetworkReply::readyRead);
        wait.heardOn(reply.get(), &QNetworkReply::downloadProgress);
        switch (wait.until([&reply] { return reply->isFinished(); })) {
        case WaitResult::Done:
            break;
        case WaitResult::TimedOut:
            page.outcome = FetchOutcome::TimedOut;
            return page;
        case WaitResult::Abandoned:
            page.outcome = FetchOutcome::ProgramEnding;
            return page;
        }
        page.outcome = ReplyOutcome(*reply);
        if (page.outcome != FetchOutcome::Answered)
            return page;
        const QUrl next = RedirectTarget(*reply);
        if (next.isEmpty()) {
            page.text = DecodeResponseText(reply->readAll(), reply->rawHeader("Content-Type"));
            return page;
        }
        // As browsers do, a redirect never leads from https down to plain http.
        const bool downgrade =
            url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http");
        page.outcome = FetchOutcome::Refused;
        if (!IsWebUrl(next) || downgrade)
            return page;
        url = next;
    }
    return page;
}

} // namespace limu
