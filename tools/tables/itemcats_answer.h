#pragma once

#include "tools/tables/category_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace limu::tools {

// What one taobao.itemcats.get answer says.
struct ItemcatsAnswer {
    enum class Outcome {
        Children,      // item_cats.item_cat[] (none at all for a parent without children)
        PlatformError, // error_response
        Malformed,     // neither, or not JSON
    };
    Outcome outcome = Outcome::Malformed;
    QList<Category> children; // line 0; in the answer's order
    // error_response's fields, as texts.
    QString code, message, subCode, subMessage;
    // Code 7 ("App Call Limited"): the seconds its sub_msg says the ban lasts, -1 when it
    // names none.
    int banSeconds = -1;
    QString problem; // what made it malformed
};

ItemcatsAnswer ParseItemcatsAnswer(const QByteArray& body);

// "code 7 App Call Limited (accesscontrol.limited-by-app-access-count: This ban …)".
QString DescribePlatformError(const ItemcatsAnswer& answer);

} // namespace limu::tools
