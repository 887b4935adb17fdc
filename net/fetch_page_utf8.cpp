#include "net/fetch_page_utf8.h"

#include "net/gbk_decoder.h"
#include "net/http_get.h"
#include "text/text_rules.h"

#include <QStringDecoder>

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
    // Every item page and table file is GBK, and a query reads several of them: the
    // table-driven decoder gives the converter's text in about two thirds of its time.
    if (charset == QLatin1String("GBK"))
        return DecodeGbk(bytes);
    const QByteArray name = charset.toLatin1();
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return {};
    return decoder.decode(bytes);
}

} // namespace limu
