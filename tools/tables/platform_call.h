#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace limu::tools {

// The open platform's gateway as its documentation names it; --gateway replaces it.
inline constexpr const char* DefaultGateway = "https://eco.taobao.com/router/rest";

enum class SignMethod { Md5, Hmac };

using CallParameters = QList<QPair<QString, QString>>;

// The platform's signature over every parameter but "sign": the parameters sorted by name,
// each name followed by its value, as UTF-8; md5 signs secret + that + secret, hmac is HMAC-MD5
// of it keyed with the secret. Upper-case hex either way.
QString SignCall(const CallParameters& parameters, const QByteArray& secret, SignMethod method);

// "yyyy-MM-dd HH:mm:ss" in the platform's time zone, GMT+8, whatever the local one is.
QString PlatformTimestamp(const QDateTime& when);

// The parameters of one taobao.itemcats.get call for the children of parentCid, signed.
CallParameters ItemcatsCall(const QString& parentCid, const QString& appKey,
                            const QByteArray& secret, SignMethod method, const QDateTime& when);

// The fields the walk asks for.
inline constexpr const char* ItemcatsFields =
    "cid,parent_cid,name,is_parent,status,sort_order,features";

// name=value&… with names and values percent-encoded (so "+" never reads as a space).
QByteArray EncodeQuery(const CallParameters& parameters);

} // namespace limu::tools
