#include "tools/tables/platform_call.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <algorithm>

namespace limu::tools {

QString SignCall(const CallParameters& parameters, const QByteArray& secret, SignMethod method) {
    CallParameters sorted;
    for (const auto& parameter : parameters) {
        if (parameter.first != QLatin1String("sign"))
            sorted.append(parameter);
    }
    // Names compare as the platform's own code compares them: by code unit, which for its
    // ASCII names is byte order.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray joined;
    for (const auto& parameter : sorted)
        joined += parameter.first.toUtf8() + parameter.second.toUtf8();
    QByteArray digest;
    if (method == SignMethod::Md5) {
        digest = QCryptographicHash::hash(secret + joined + secret, QCryptographicHash::Md5);
    } else {
        digest = QMessageAuthenticationCode::hash(joined, secret, QCryptographicHash::Md5);
    }
    return QString::fromLatin1(digest.toHex().toUpper());
}

QString PlatformTimestamp(const QDateTime& when) {
    // China keeps no daylight saving time: GMT+8 all year.
    return when.toUTC().addSecs(8 * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

CallParameters ItemcatsCall(const QString& parentCid, const QString& appKey,
                            const QByteArray& secret, SignMethod method, const QDateTime& when) {
    CallParameters parameters{
        {QStringLiteral("method"), QStringLiteral("taobao.itemcats.get")},
        {QStringLiteral("app_key"), appKey},
        {QStringLiteral("timestamp"), PlatformTimestamp(when)},
        {QStringLiteral("format"), QStringLiteral("json")},
        {QStringLiteral("v"), QStringLiteral("2.0")},
        {QStringLiteral("sign_method"),
         method == SignMethod::Md5 ? QStringLiteral("md5") : QStringLiteral("hmac")},
        {QStringLiteral("fields"), QString::fromLatin1(ItemcatsFields)},
        {QStringLiteral("parent_cid"), parentCid},
    };
    parameters.append({QStringLiteral("sign"), SignCall(parameters, secret, method)});
    return parameters;
}

QByteArray EncodeQuery(const CallParameters& parameters) {
    QByteArray query;
    for (const auto& parameter : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(parameter.first) + '=' +
                 QUrl::toPercentEncoding(parameter.second);
    }
    return query;
}

} // namespace limu::tools
