#include "net/reply_support.h"

#include <QNetworkReply>
#include <QUrl>

namespace limu {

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
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MaxBodyBytes)
            reply->abort();
    });
}

bool ReplyAnswered(const QNetworkReply& reply) {
    // A connection that closes before the declared length has arrived ends the reply without
    // an error; its body is a torn piece of the page. (A decompressed body carries no length.)
    bool known = false;
    const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && reply.bytesAvailable() < declared)
        return false;
    const int error = reply.error();
    if (error == QNetworkReply::NoError)
        return true;
    // Content (2xx codes) and server (4xx codes) errors stand for HTTP error statuses: the
    // peer answered, and its error page is a page like any other.
    const bool statusError = (error >= 200 && error < 300) || (error >= 400 && error < 500);
    return statusError && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void ReplyDeleter::operator()(QNetworkReply* reply) const {
    if (reply->isRunning())
        reply->abort();
    delete reply;
}

} // namespace limu
