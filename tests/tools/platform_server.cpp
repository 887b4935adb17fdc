#include "tests/tools/platform_server.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <algorithm>

namespace limu::test {

namespace {

HttpResponse Json(const QJsonObject& object) {
    return HttpResponse::bytes(QJsonDocument(object).toJson(QJsonDocument::Compact),
                               "text/javascript;charset=UTF-8");
}

HttpResponse PlatformError(int code, const QString& message, const QString& subCode,
                           const QString& subMessage) {
    QJsonObject error{{QStringLiteral("code"), code},
                      {QStringLiteral("msg"), message},
                      {QStringLiteral("request_id"), QStringLiteral("test")}};
    if (!subCode.isEmpty())
        error.insert(QStringLiteral("sub_code"), subCode);
    if (!subMessage.isEmpty())
        error.insert(QStringLiteral("sub_msg"), subMessage);
    return Json(QJsonObject{{QStringLiteral("error_response"), error}});
}

} // namespace

QString PlatformSign(QList<QPair<QString, QString>> parameters, const QByteArray& secret,
                     bool hmac) {
    std::sort(parameters.begin(), parameters.end());
    QByteArray text;
    for (const auto& [name, value] : parameters) {
        if (name != QLatin1String("sign"))
            text += name.toUtf8() + value.toUtf8();
    }
    const QByteArray digest =
        hmac ? QMessageAuthenticationCode::hash(text, secret, QCryptographicHash::Md5)
             : QCryptographicHash::hash(secret + text + secret, QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

PlatformServer::PlatformServer(QList<tools::Category> tree, QString appKey, QByteArray secret)
    : appKey_(std::move(appKey))
    , secret_(std::move(secret)) {
    std::sort(tree.begin(), tree.end(), [](const tools::Category& a, const tools::Category& b) {
        return a.id.toLongLong() > b.id.toLongLong();
    });
    children_.insert(QStringLiteral("0"), {});
    for (const tools::Category& category : tree) {
        children_[category.parentId].append(category);
        if (category.isParent)
            children_[category.id];
    }
    http_.route("/router/rest", [this](const HttpRequest& request) { return answer(request); });
}

bool PlatformServer::listen() {
    return http_.listen();
}

QString PlatformServer::gateway() const {
    return http_.url(QStringLiteral("/router/rest"));
}

QList<QString> PlatformServer::parents() const {
    return children_.keys();
}

HttpResponse PlatformServer::answer(const HttpRequest& request) {
    ++calls_;
    QList<QPair<QString, QString>> parameters;
    QHash<QString, QString> value;
    for (const QByteArray& item : request.query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(item.left(equals));
        const QString text = QUrl::fromPercentEncoding(item.mid(equals + 1));
        parameters.append({name, text});
        value.insert(name, text);
    }
    if (value.value(QStringLiteral("method")) != QLatin1String("taobao.itemcats.get"))
        return PlatformError(22, QStringLiteral("Invalid method"), {}, {});
    if (value.value(QStringLiteral("app_key")) != appKey_)
        return PlatformError(29, QStringLiteral("Invalid app Key"), {}, {});
    if (value.value(QStringLiteral("format")) != QLatin1String("json") ||
        value.value(QStringLiteral("v")) != QLatin1String("2.0"))
        return PlatformError(41, QStringLiteral("Invalid arguments:format or v"), {}, {});
    // The platform takes a timestamp within ten minutes of its own time, GMT+8.
    const QDateTime sent = QDateTime::fromString(value.value(QStringLiteral("timestamp")),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QDateTime utc = sent;
    utc.setTimeSpec(Qt::UTC);
    utc = utc.addSecs(-8 * 3600);
    if (!sent.isValid() || qAbs(utc.secsTo(clock_.now().toUTC())) > 600)
        return PlatformError(31, QStringLiteral("Invalid timestamp"), {}, {});
    const QString method = value.value(QStringLiteral("sign_method"));
    if (method != QLatin1String("md5") && method != QLatin1String("hmac"))
        return PlatformError(25, QStringLiteral("Invalid signature"), {}, {});
    const QString parent = value.value(QStringLiteral("parent_cid"));
    ++asked_[parent];
    QList<Fault>& planned = faults_[parent];
    const bool forcedSignFault = !planned.isEmpty() && planned.first() == Fault::Sign;
    if (forcedSignFault)
        planned.removeFirst();
    if (forcedSignFault || value.value(QStringLiteral("sign")) !=
                               PlatformSign(parameters, secret_, method == QLatin1String("hmac"))) {
        ++badSignatures_;
        return PlatformError(25, QStringLiteral("Invalid signature"), {}, {});
    }
    if (!planned.isEmpty()) {
        switch (planned.takeFirst()) {
        case Fault::Ban:
            return PlatformError(
                7, QStringLiteral("App Call Limited"),
                QStringLiteral("accesscontrol.limited-by-app-access-count"),
                QStringLiteral("This ban will last for %1 more seconds").arg(banSeconds));
        case Fault::Silent:
            return HttpResponse::never();
        case Fault::Status502: {
            HttpResponse gatewayError = HttpResponse::utf8(QStringLiteral("<h1>502</h1>"));
            gatewayError.status = 502;
            return gatewayError;
        }
        case Fault::Malformed:
            return HttpResponse::bytes("{\"itemcats_get_response\":{\"item_cats\":{\"item_c",
                                       "text/javascript;charset=UTF-8");
        case Fault::Sign:
            break;
        }
    }
    const auto found = children_.constFind(parent);
    if (found == children_.constEnd())
        return PlatformError(15, QStringLiteral("Remote service error"),
                             QStringLiteral("isv.invalid-parameter"),
                             QStringLiteral("no such parent"));
    ++answered_[parent];
    QJsonObject response{{QStringLiteral("request_id"), QStringLiteral("test")}};
    if (!found->isEmpty()) {
        QJsonArray list;
        for (const tools::Category& child : *found) {
            list.append(QJsonObject{
                {QStringLiteral("cid"), child.id.toLongLong()},
                {QStringLiteral("parent_cid"),
                 shownParent_.value(child.id, child.parentId).toLongLong()},
                {QStringLiteral("name"), child.name},
                {QStringLiteral("is_parent"), child.isParent},
                {QStringLiteral("status"),
                 child.deleted ? QStringLiteral("deleted") : QStringLiteral("normal")},
                {QStringLiteral("sort_order"), int(list.size())},
            });
        }
        response.insert(QStringLiteral("item_cats"),
                        QJsonObject{{QStringLiteral("item_cat"), list}});
    }
    return Json(QJsonObject{{QStringLiteral("itemcats_get_response"), response}});
}

} // namespace limu::test
