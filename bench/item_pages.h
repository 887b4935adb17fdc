#pragma once

#include <QByteArray>
#include <QString>

namespace limu::bench {

// An item page in the shape of the marketplace's desktop item pages of today, written for the
// benchmark from invented words, numbers and names: GBK, `bytes` long give or take a few
// hundred, the title in <title>…-淘宝网</title>, the item's data (with its category id) in
// the page's app-context script about two thirds of the way down, and style sheets, scripts,
// markup, image addresses and description text around it. The same arguments give the same
// page.
struct ItemPage {
    QString title;
    QByteArray gbk;
};
ItemPage WriteItemPage(quint64 itemId, const QString& categoryId, qsizetype bytes);

// The rule file (rules.conf of the data server) whose markers cut the title and the category
// id out of those pages; a batch run takes up to 200 items.
QString ItemPageRules();

} // namespace limu::bench
