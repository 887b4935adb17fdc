#include "report/submit_category_report.h"

#include "net/fetch_page.h"
#include "query/category_lookup.h"
#include "query/data_server.h"
#include "query/item_address.h"
#include "query/read_item_page.h"
#include "query/resolve_via_browser.h"
#include "query/rule_extensions.h"
#include "query/rule_table.h"
#include "query/server_protocol.h"
#include "text/text_rules.h"

#include <QStringView>

namespace limu {

namespace {

ReportResult Refusal(const QString& message) {
    return {message, true};
}

// The category id the item's page shows now, read with rules of the report's own request;
// empty when the page cannot be read.
QString CurrentCategoryId(Session& session, const WebAddress& address) {
    WebAddress pageAddress = address;
    FetchedPage page = FetchPage(session, pageAddress, WaitMode::OneMinute);
    if (IsBlank(page.text)) {
        pageAddress = ParseWebAddress(SchemeRelativeToHttps(ResolveViaBrowser(session, address)));
        page = FetchPage(session, pageAddress, WaitMode::OneMinute);
    }
    if (IsBlank(page.text))
        return {};
    const RuleTable rules = FetchRules(session, protocol::ReportRules);
    // The report asks for its rules only once it has the page: a page their further markers
    // mark as blocked is handed over now, as a fetch that knew them would have handed it over.
    const QStringList moreMarkers = MoreBlockedPageMarkers(rules);
    if (page.outcome != FetchOutcome::Blocked)
        page = HandOverBlockedPage(session, pageAddress, page, moreMarkers);
    if (IsBlank(page.text))
        return {};
    const bool blocked = CheckStandsInTheWay(false, page, moreMarkers);
    return ReadItemPage(session, address, page.text, blocked, rules).categoryId;
}

} // namespace

QString ReportAddress(const QString& reportBox, const QString& queryBox) {
    return reportBox.contains(QStringLiteral("输入查询有误的网址")) ? queryBox : reportBox;
}

AddressCheck CheckReportAddress(const QString& address) {
    if (QStringView(address).mid(1, 3) != QLatin1String("ttp"))
        return {false, QStringLiteral("输入的商品网址！")};
    return {};
}

bool IsItemNumber(const QString& id) {
    const QString digits = TrimBlanks(id);
    if (digits.isEmpty())
        return false;
    bool nonZero = false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

ReportResult SubmitCategoryReport(Session& session, const QString& address, ReportKind kind) {
    const ItemId itemId = ExtractItemId(address);
    if (!itemId || !IsItemNumber(*itemId))
        return Refusal(QStringLiteral("输入的商品网址错误！"));
    const QString kindValue =
        kind == ReportKind::NoCategory ? protocol::NoCategoryKind : protocol::WrongCategoryKind;
    // The id is cut from the address as given; its page is fetched in the form FetchPage uses.
    const QString categoryId = CurrentCategoryId(session, ParseItemAddress(address).web);

    // The number that was tested, without the blanks IsItemNumber allows around it: the site
    // refuses an id with blanks.
    const QString request = ReportRequestAddress(TrimBlanks(*itemId), categoryId, kindValue);
    QString answer = FetchPage(session, request, WaitMode::OneMinute).text;
    if (!answer.contains(protocol::ReportTakenMarker))
        answer = FetchPage(session, request, WaitMode::OneMinute).text;
    if (answer.contains(protocol::ReportTakenMarker))
        return {QStringLiteral("提交网址成功！"), false};
    return {QStringLiteral("没有提交成功，请再提交网址"), false};
}

} // namespace limu
