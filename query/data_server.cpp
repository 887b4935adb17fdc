#include "query/data_server.h"

#include "app/session.h"
#include "net/fetch_page.h"
#include "query/table_format.h"
#include "text/text_rules.h"

namespace limu {

namespace tf = table_format;

namespace {

QString FetchFrom(Session& session, const QString& base, const QString& request) {
    QString address = base + request;
    return FetchPage(session, address, wait_mode::OneMinute);
}

struct TableRequest {
    QLatin1String file;
    QLatin1String marker;
    QLatin1String fallbackQuery;
};

TableRequest RequestOf(CategoryTable table) {
    // Each server expects its own "t" value; the two prefix and leaf fallbacks differ too.
    const QLatin1String leafFallback("?t=12431221");
    switch (table) {
    case CategoryTable::Prefix:
        return {tf::PrefixTableFile, tf::PrefixTableMarker, QLatin1String("?t=12143221")};
    case CategoryTable::Leaf1:
        return {tf::LeafTablePartFiles[0], tf::LeafTableMarker, leafFallback};
    case CategoryTable::Leaf2:
        return {tf::LeafTablePartFiles[1], tf::LeafTableMarker, leafFallback};
    case CategoryTable::Leaf3:
        return {tf::LeafTablePartFiles[2], tf::LeafTableMarker, leafFallback};
    case CategoryTable::Leaf4:
        break;
    }
    return {tf::LeafTablePartFiles[3], tf::LeafTableMarker, leafFallback};
}

} // namespace

RuleTable FetchRules(Session& session, const QString& primaryRequest,
                     const QString& fallbackRequest) {
    const QString ruleMarker = QStringLiteral("get_lm2");
    QString body = FetchFrom(session, session.state.PrimaryServerBase, primaryRequest);
    if (!ContainsMarker(TrimBlanks(body), ruleMarker))
        body = FetchFrom(session, session.state.FallbackServerBase, fallbackRequest);
    const QString trimmed = TrimBlanks(body);
    if (ContainsMarker(trimmed, ruleMarker) && trimmed.contains(u'#'))
        return ParseRuleTable(body);
    return {};
}

RuleTable FetchRuleTable(Session& session) {
    const QString request = QStringLiteral("plsplm/get_lm2.asp?j=") + session.state.InstallationId;
    return FetchRules(session, request + QStringLiteral("&t=388931"),
                      request + QStringLiteral("&t=12423221"));
}

QString FetchCategoryTable(Session& session, CategoryTable table) {
    const TableRequest request = RequestOf(table);
    const QString path = QStringLiteral("plsplm/") + request.file;
    QString text =
        FetchFrom(session, session.state.PrimaryServerBase, path + QStringLiteral("?t=12413277"));
    if (!text.contains(request.marker))
        text = FetchFrom(session, session.state.FallbackServerBase, path + request.fallbackQuery);
    return text;
}

} // namespace limu
