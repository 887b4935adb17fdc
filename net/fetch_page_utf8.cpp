#include "net/fetch_page_utf8.h"

#include "net/http_get.h"
#include "net/response_charset.h"
#include "text/text_rules.h"

namespace limu {

QString FetchPageUtf8(Session& session, const QString& address, WaitMode waitMode,
                      FetchOutcome* outcome) {
    FetchOutcome ignored;
    FetchOutcome& ended = outcome ? *outcome : ignored;
    ended = FetchOutcome::NotWebAddress;
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return {};
    const HttpGetResult got = HttpGet(session, address, waitMode);
    ended = got.outcome;
    if (got.body.isEmpty())
        return {};
    return DecodeWithCharset(got.body, QStringLiteral("utf-8"));
}

QString DecodeWithCharset(const QByteArray& bytes, const QString& charset) {
    return DecodeCharset(bytes, charset.toLatin1()).value_or(QString());
}

} // namespace limu
