#include "net/reply_support.h"

#include <QNetworkReply>
#include <QUrl>

namespace limu {

namespace {

// Set on a reply that the cap ended, so that its outcome can say why it failed.
const char* const CappedProperty = "limuBodyCapped";

void EndAsTooLarge(QNetworkReply* reply) {
    reply->setProperty(CappedProperty, true);
    reply->abort();
}

} // namespace

bool IsWebUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void CapReplyBody(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        bool known = false;
        const qint64 declared =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > MaxBodyBytes)
            EndAsTooLarge(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MaxBodyBytes)
            EndAsTooLarge(reply);
    });
}

bool ReplyAnswered(const QNetworkReply& reply) {
    // A connection that closes before the declared length has arrived ends the reply without
    // an error; its body is a torn piece of the page. (A decompressed body carries no length.)
    // A "304 Not Modified" never has a body; the length it may state is that of the page it
    // stands for.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool known = false;
    const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && status != 304 && reply.bytesAvailable() < declared)
        return false;
    const int error = reply.error();
    if (error == QNetworkReply::NoError)
        return true;
    // Content (2xx codes) and server (4xx codes) errors stand for HTTP error statuses: the
    // peer answered, and its error page is a page like any other. The same codes also name a
    // body that failed to decompress; under a success status that is no answer.
    const bool statusError = (error >= 200 && error < 300) || (error >= 400 && error < 500);
    return statusError && status >= 400;
}

FetchOutcome ReplyOutcome(const QNetworkReply& reply) {
    if (reply.property(CappedProperty).toBool())
        return FetchOutcome::TooLarge;
    if (ReplyAnswered(reply))
        return FetchOutcome::Answered;
    // Nothing else cancels a reply that is being waited for but its own transfer time-out.
    return reply.error() == QNetworkReply::OperationCanceledError ? FetchOutcome::TimedOut
                                                                  : FetchOutcome::Refused;
}

void ReplyDeleter::operator()(QNetworkReply* reply) const {
    if (reply->isRunning())
        reply->abort();
    delete reply;
}

} // namespace limu
