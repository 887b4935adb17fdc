#include "net/fetch_page_utf8.h"

#include "net/http_get.h"
#include "net/response_charset.h"
#include "text/text_rules.h"

namespace limu {

QString FetchPageUtf8(Session& session, const QString& address, int waitMode) {
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return {};
    const QByteArray body = HttpGetBody(session, address, waitMode);
    if (body.isEmpty())
        return {};
    return DecodeWithCharset(body, QStringLiteral("utf-8"));
}

QString DecodeWithCharset(const QByteArray& bytes, const QString& charset) {
    return DecodeCharset(bytes, charset.toLatin1()).value_or(QString());
}

} // namespace limu
