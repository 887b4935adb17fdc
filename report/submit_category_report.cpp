#include "report/submit_category_report.h"

#include "app/main_window.h"
#include "app/message_box.h"
#include "net/fetch_page.h"
#include "query/category_lookup.h"
#include "query/data_server.h"
#include "query/item_address.h"
#include "query/resolve_via_browser.h"
#include "query/rule_table.h"
#include "text/text_rules.h"

#include <QStringView>

namespace limu {

namespace {

// An item id has to be a whole number above 0: decimal digits, blanks around them allowed,
// no sign, point, exponent or other base.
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

void RefuseAddress(MainWindow& window, const QString& message) {
    ShowMessage(&window, message);
    Ui::Form1& ui = window.controls();
    ui.Text1->clear();
    ui.Text1->setFocus();
}

// The category id the item's page shows now, read with rules of the report's own request;
// empty when the page cannot be read.
QString CurrentCategoryId(Session& session, MainWindow& window, const QString& address) {
    QString pageAddress = address;
    QString page = FetchPage(session, pageAddress, wait_mode::OneMinute);
    if (IsBlank(page)) {
        pageAddress = ResolveViaBrowser(session, window.hiddenBrowser(), address);
        page = FetchPage(session, pageAddress, wait_mode::OneMinute);
    }
    if (IsBlank(page))
        return {};
    const RuleTable rules = FetchRules(session, protocol::ReportRules);
    return ExtractCategoryId(page, rules);
}

} // namespace

void SubmitCategoryReport(Session& session, MainWindow& window) {
    Ui::Form1& ui = window.controls();
    const QString address = ui.Text1->text().contains(QStringLiteral("输入查询有误的网址"))
                                ? ui.Text2->text()
                                : ui.Text1->text();
    if (QStringView(address).mid(1, 3) != QLatin1String("ttp")) {
        RefuseAddress(window, QStringLiteral("输入的商品网址！"));
        return;
    }

    window.SetBusy(QStringLiteral("正在提交......"));
    const ItemId itemId = ExtractItemId(address);
    if (!itemId || !IsItemNumber(*itemId)) {
        RefuseAddress(window, QStringLiteral("输入的商品网址错误！"));
        window.SetIdle();
        return;
    }
    const QString kind =
        ui.Option1->isChecked() ? protocol::NoCategoryKind : protocol::WrongCategoryKind;
    const QString categoryId = CurrentCategoryId(session, window, address);

    const QStringView success = protocol::ReportTakenMarker;
    QString request = ReportRequestAddress(*itemId, categoryId, kind);
    QString answer = FetchPage(session, request, wait_mode::OneMinute);
    if (!answer.contains(success)) {
        request = ReportRequestAddress(*itemId, categoryId, kind);
        answer = FetchPage(session, request, wait_mode::OneMinute);
    }
    ShowMessage(&window, answer.contains(success) ? QStringLiteral("提交网址成功！")
                                                  : QStringLiteral("没有提交成功，请再提交网址"));
    window.SetIdle();
}

} // namespace limu
