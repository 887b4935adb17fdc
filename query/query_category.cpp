#include "query/query_category.h"

#include "app/main_window.h"
#include "app/message_box.h"
#include "app/session.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "query/category_lookup.h"
#include "query/data_server.h"
#include "query/item_address.h"
#include "query/mobile_address.h"
#include "query/resolve_via_browser.h"
#include "query/rule_table.h"
#include "text/text_rules.h"

namespace limu {

namespace {

// Puts the window back to idle however the query leaves its scope.
class IdleWhenDone {
public:
    explicit IdleWhenDone(MainWindow& window)
        : window_(window) {}
    IdleWhenDone(const IdleWhenDone&) = delete;
    IdleWhenDone& operator=(const IdleWhenDone&) = delete;
    ~IdleWhenDone() { window_.SetIdle(); }

private:
    MainWindow& window_;
};

// The item page, tried directly, then at the address the hidden browser ends on, then once
// more after the user had the chance to pass the marketplace's check in the login window.
QString FetchItemPage(Session& session, MainWindow& window, QString& address) {
    QString page = FetchPage(session, address, wait_mode::OneMinute);
    if (IsBlank(page)) {
        QString resolved = ResolveViaBrowser(session, window.hiddenBrowser(), address);
        page = FetchPage(session, resolved, wait_mode::OneMinute);
    }
    if (IsBlank(page)) {
        BrowserCheck(session, address);
        page = FetchPage(session, address, wait_mode::OneMinute);
    }
    return page;
}

} // namespace

void QueryCategory(Session& session, MainWindow& window) {
    Ui::Form1& ui = window.controls();
    // Read once: the box may be cleared by a click while the query waits.
    const QString input = ui.Text2->text();
    if (const std::optional<QString> message = ValidateQueryAddress(input)) {
        ShowMessage(&window, *message);
        ui.Text2->setFocus();
        return;
    }

    window.SetBusy(QStringLiteral("正在查询......"));
    const IdleWhenDone idle(window);

    const RuleTable rules = FetchRuleTable(session);
    QString address = RewriteMobileAddress(session, input, rules);
    const QString page = FetchItemPage(session, window, address);
    const ItemId itemId = ExtractItemId(address);
    if (IsBlank(page))
        return;

    const QString categoryId = ExtractCategoryId(page, rules);
    const QString title = ExtractTitle(page, rules);
    const QString path = ResolveCategoryPath(session, categoryId, itemId, rules);

    ui.Label2->setText(QStringLiteral("商品名称：") + title);
    ui.Label3->setText(IsBlank(path) ? QStringLiteral("没找到该商品类目，可以通过“derezura”查询。")
                                     : QStringLiteral("商品类目：") + path);
}

} // namespace limu
