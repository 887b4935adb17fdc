#include "net/fetch_page_utf8.h"

#include "net/http_get.h"
#include "net/response_charset.h"
#include "text/text_rules.h"

namespace limu {

FetchedPage FetchPageUtf8(Session& session, const QString& address, WaitMode waitMode) {
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return {};
    const HttpGetResult got = HttpGet(session, ParseWebAddress(address), waitMode);
    FetchedPage page;
    page.outcome = got.outcome;
    if (!got.body.isEmpty())
        page.text = DecodeWithCharset(got.body, QStringLiteral("utf-8"));
    return page;
}

QString DecodeWithCharset(const QByteArray& bytes, const QString& charset) {
    return DecodeCharset(bytes, charset.toLatin1()).value_or(QString());
}

} // namespace limu
