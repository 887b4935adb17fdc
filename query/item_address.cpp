#include "query/item_address.h"

#include "limu/config.h"
#include "text/text_rules.h"

#include <QStringView>

namespace limu {

namespace {

// The id runs from just after the marker up to the first terminator after it, or to the end.
QString TextAfterUpTo(QStringView address, qsizetype markerAt, qsizetype markerSize,
                      QChar terminator) {
    const QStringView rest = address.mid(markerAt + markerSize);
    const qsizetype end = rest.indexOf(terminator);
    return (end < 0 ? rest : rest.left(end)).toString();
}

} // namespace

AddressCheck ValidateQueryAddress(const QString& text) {
    if (text.contains(QStringLiteral("请输入")))
        return {false, QStringLiteral("输入淘宝商品网址！")};
    // Only the scheme's "ttp" at its fixed place is checked; "http", "https" and "Http" all pass.
    if (QStringView(text).mid(1, 3) != QLatin1String("ttp"))
        return {false, QStringLiteral("输入的商品网址有误，请检查！")};
    return {};
}

ItemId ExtractItemId(const QString& address) {
    if (!address.contains(QLatin1String("ttp")))
        return std::nullopt;
    const QLatin1String idKey("id=");
    const qsizetype idAt = address.indexOf(idKey);
    if (idAt >= 0)
        return TextAfterUpTo(address, idAt, idKey.size(), u'&');
    const QLatin1String itemPath("/item/");
    const qsizetype itemAt = address.indexOf(itemPath);
    if (itemAt >= 0)
        return TextAfterUpTo(address, itemAt, itemPath.size(), u'.');
    return std::nullopt;
}

ItemAddress ParseItemAddress(const QString& address) {
    const QString fetched = SchemeRelativeToHttps(address);
    return {ParseWebAddress(fetched), ExtractItemId(fetched)};
}

bool IsItemAddress(const QString& text) {
    const QStringView scheme = QStringView(text).left(4);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("Http"))
        return false;
    // Only whether the text looks like an item address: the domains may stand anywhere in it.
    // Whether its host is the marketplace's is asked where that matters (OnMarketHost).
    if (!text.contains(config::MallDomain()) && !text.contains(config::MarketDomain()))
        return false;
    return text.contains(QLatin1String("id=")) || text.contains(QLatin1String("item.htm"));
}

} // namespace limu
