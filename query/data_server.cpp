#include "query/data_server.h"

#include "base/session.h"
#include "net/fetch_page.h"
#include "query/server_protocol.h"
#include "query/table_format.h"
#include "text/text_rules.h"

namespace limu {

namespace tf = table_format;

namespace {

QString FetchFrom(Session& session, const QString& base, const QString& request) {
    QString address = base + request;
    return FetchPage(session, address, WaitMode::OneMinute).text;
}

// The tables change seldom and a run reads them again and again: the server is asked whether
// the text kept from its last answer is still current, and sends the file only when it is not.
QString FetchTableFrom(Session& session, const QString& base, const QString& request) {
    return FetchPageRevalidated(session, base + request, WaitMode::OneMinute).text;
}

struct TableRequest {
    QLatin1String file;
    QLatin1String marker;
    QLatin1String fallbackQuery;
};

TableRequest RequestOf(CategoryTable table) {
    const QLatin1String leafFallback = protocol::LeafTableFallbackQuery;
    switch (table) {
    case CategoryTable::Prefix:
        return {tf::PrefixTableFile, tf::PrefixTableMarker, protocol::PrefixTableFallbackQuery};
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

QString RuleRequest(const protocol::RuleRequestForm& form, const QString& installationId,
                    bool fallback) {
    QString request = protocol::RulePath;
    if (form.sendsInstallationId)
        request += protocol::InstallationIdKey + installationId;
    return request + (fallback ? form.fallbackQuery : form.primaryQuery);
}

RuleTable FetchRules(Session& session, const protocol::RuleRequestForm& form) {
    const QString ruleMarker = protocol::RuleMarker;
    const QString& id = session.state.InstallationId;
    QString body =
        FetchFrom(session, session.state.PrimaryServerBase, RuleRequest(form, id, false));
    if (!ContainsMarker(TrimBlanks(body), ruleMarker))
        body = FetchFrom(session, session.state.FallbackServerBase, RuleRequest(form, id, true));
    const QString trimmed = TrimBlanks(body);
    if (ContainsMarker(trimmed, ruleMarker) && trimmed.contains(u'#'))
        return ParseRuleTable(body);
    return {};
}

RuleTable FetchRuleTable(Session& session) {
    return FetchRules(session, protocol::SingleQueryRules);
}

QString FetchCategoryTable(Session& session, CategoryTable table) {
    const TableRequest request = RequestOf(table);
    const QString path = protocol::Folder + request.file;
    QString text = FetchTableFrom(session, session.state.PrimaryServerBase,
                                  path + protocol::TablePrimaryQuery);
    if (!text.contains(request.marker))
        text =
            FetchTableFrom(session, session.state.FallbackServerBase, path + request.fallbackQuery);
    return text;
}

} // namespace limu
