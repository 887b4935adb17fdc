#include "tools/tables/itemcats_answer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace limu::tools {

namespace {

// A JSON number or numeric string as the decimal text of a whole number ≥ 0, or empty.
QString WholeNumber(const QJsonValue& value) {
    if (value.isString()) {
        const QString text = value.toString();
        for (QChar c : text) {
            if (c < u'0' || c > u'9')
                return {};
        }
        return text;
    }
    if (!value.isDouble())
        return {};
    const double number = value.toDouble();
    if (number < 0 || number > 9007199254740992.0 || std::floor(number) != number)
        return {};
    return QString::number(qint64(number));
}

QString Text(const QJsonValue& value) {
    return value.isString() ? value.toString() : WholeNumber(value);
}

ItemcatsAnswer Malformed(const QString& problem) {
    ItemcatsAnswer answer;
    answer.problem = problem;
    return answer;
}

} // namespace

ItemcatsAnswer ParseItemcatsAnswer(const QByteArray& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (!document.isObject())
        return Malformed(QStringLiteral("not a JSON object (%1)").arg(parseError.errorString()));
    const QJsonObject root = document.object();

    if (root.contains(QLatin1String("error_response"))) {
        const QJsonObject error = root.value(QLatin1String("error_response")).toObject();
        ItemcatsAnswer answer;
        answer.outcome = ItemcatsAnswer::Outcome::PlatformError;
        answer.code = Text(error.value(QLatin1String("code")));
        answer.message = error.value(QLatin1String("msg")).toString();
        answer.subCode = error.value(QLatin1String("sub_code")).toString();
        answer.subMessage = error.value(QLatin1String("sub_msg")).toString();
        if (answer.code == QLatin1String("7")) {
            static const QRegularExpression ban(QStringLiteral("last for (\\d{1,9}) more second"));
            const QRegularExpressionMatch match = ban.match(answer.subMessage);
            if (match.hasMatch())
                answer.banSeconds = match.captured(1).toInt();
        }
        return answer;
    }

    const QJsonValue response = root.value(QLatin1String("itemcats_get_response"));
    if (!response.isObject())
        return Malformed(QStringLiteral("neither itemcats_get_response nor error_response"));
    ItemcatsAnswer answer;
    answer.outcome = ItemcatsAnswer::Outcome::Children;
    // The platform leaves an empty list out altogether.
    const QJsonValue cats = response.toObject().value(QLatin1String("item_cats"));
    if (cats.isUndefined())
        return answer;
    const QJsonValue list = cats.toObject().value(QLatin1String("item_cat"));
    if (!list.isArray())
        return Malformed(QStringLiteral("item_cats without an item_cat list"));
    for (const QJsonValue& value : list.toArray()) {
        const QJsonObject item = value.toObject();
        Category category;
        category.id = WholeNumber(item.value(QLatin1String("cid")));
        category.parentId = WholeNumber(item.value(QLatin1String("parent_cid")));
        const QJsonValue name = item.value(QLatin1String("name"));
        const QJsonValue isParent = item.value(QLatin1String("is_parent"));
        const QJsonValue status = item.value(QLatin1String("status"));
        if (category.id.isEmpty() || category.parentId.isEmpty() || !name.isString() ||
            !isParent.isBool()) {
            return Malformed(
                QStringLiteral("an item_cat without cid, parent_cid, name or is_parent"));
        }
        category.name = name.toString();
        category.isParent = isParent.toBool();
        const QString statusText = status.toString(QStringLiteral("normal"));
        if (statusText != QLatin1String("normal") && statusText != QLatin1String("deleted"))
            return Malformed(QStringLiteral("cid %1: status \"%2\"").arg(category.id, statusText));
        category.deleted = statusText == QLatin1String("deleted");
        answer.children.append(category);
    }
    return answer;
}

QString DescribePlatformError(const ItemcatsAnswer& answer) {
    QString text = QStringLiteral("code %1 %2").arg(answer.code, answer.message);
    if (!answer.subCode.isEmpty() || !answer.subMessage.isEmpty())
        text += QStringLiteral(" (%1: %2)").arg(answer.subCode, answer.subMessage);
    return text;
}

} // namespace limu::tools
