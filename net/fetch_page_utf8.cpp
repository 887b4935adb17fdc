#include "net/fetch_page_utf8.h"

#include "net/gbk_decoder.h"
#include "net/http_get.h"
#include "text/text_rules.h"

#include <QStringDecoder>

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
