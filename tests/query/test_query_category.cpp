// The single query through the real main window: an address typed into Text2, a click on
// 查询类目, the result lines read back; loopback servers stand in for the data server and the
// marketplace.
#include "app/find_category_menu.h"
#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "limu/config.h"
#include "tests/support/context_menu.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/scoped_config.h"
#include "tests/support/shorten_waits.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QAccessible>
#include <QClipboard>
#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

const QByteArray RulePath("/plsplm/get_lm2.asp");
const QByteArray ReportPath("/errlm.asp");
const QString Frozen = QStringLiteral("该类目已被冻结，现在不能发布商品，原商品是以前发布的");
const QString NotFound = QStringLiteral("没找到该商品类目，可以通过“derezura”查询。");

// Typed key by key, as a user would; any character, not only Latin-1 ones.
void TypeInto(QWidget* box, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The line as it reaches the user's eyes (and a screen reader), not the label's text property.
QString Shown(QWidget* label) {
    return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
}

} // namespace

class TestQueryCategory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void queryShowsTitleAndPath_data();
    void queryShowsTitleAndPath();
    void badInputOnlyGetsItsMessage_data();
    void badInputOnlyGetsItsMessage();
    void pageThatCannotBeFetchedLeavesTheLinesAndFreesTheButtons();
    void everyClickStartsFromScratch();
    void queryButtonKeepsTheFocus();
    void enterInTheAddressBoxQueriesAsTheButtonDoes();
    void categoryLineTellsWhyThereIsNoPath_data();
    void categoryLineTellsWhyThereIsNoPath();
    void pathCopiedAsShown();

private:
    void query(const QString& address);

    std::unique_ptr<Session> session_;
    std::unique_ptr<DataServerFixture> data_;
    std::unique_ptr<DataServerFixture> fallback_;
    std::unique_ptr<TestHttpServer> market_;
    std::unique_ptr<MainWindow> window_;
    QMap<QString, QString> itemPages_;     // by item id, GBK as the marketplace sends them
    QMap<QString, QString> categoryPages_; // by category id, UTF-8
    MessageRecorder messages_;
    QStringList busyDuringRules_;
    ScopedConfig config_;
};

void TestQueryCategory::init() {
    session_ = std::make_unique<Session>();
    data_ = std::make_unique<DataServerFixture>();
    fallback_ = std::make_unique<DataServerFixture>();
    market_ = std::make_unique<TestHttpServer>();
    QVERIFY(data_->listen());
    QVERIFY(fallback_->listen());
    QVERIFY(market_->listen());
    session_->state.PrimaryServerBase = data_->base();
    session_->state.FallbackServerBase = fallback_->base();
    session_->state.InstallationId = QStringLiteral("c0ffee");
    // No login window in this session, and a count that refuses it anyway: hand-overs end at
    // once.
    session_->state.LoginWindowOpenCount = LoginOpenCountLimit;
    config::Active().ItemPageBase = market_->base();
    config::Active().ReportBase = data_->base();

    data_->rules = RuleBody(FixtureRules(market_->url(QStringLiteral("/cat?id="))));
    data_->prefixTable = PrefixTableText({
        {QStringLiteral("1"), QStringLiteral("女装/女士精品^")},
        {QStringLiteral("2"), QStringLiteral("影音电器^音箱/音响^")},
    });
    data_->leafParts[0] =
        LeafPartText({{QStringLiteral("50010850"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    data_->leafParts[1] =
        LeafPartText({{QStringLiteral("2001"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    data_->leafParts[2] =
        LeafPartText({{QStringLiteral("3001"), QStringLiteral("2"), QStringLiteral("功放")}});
    data_->leafParts[3] = LeafPartText({});

    itemPages_ = {
        {QStringLiteral("7001"),
         DesktopItemPage(QStringLiteral("50010850"), QStringLiteral("碎花连衣裙"))},
        {QStringLiteral("7002"),
         MallItemPage(QStringLiteral("2001"), QStringLiteral("百褶半身裙"))},
        {QStringLiteral("7003"), DesktopItemPage(QStringLiteral("3001"), QStringLiteral("功放机"))},
        {QStringLiteral("7004"), DesktopItemPage(QStringLiteral("999"), QStringLiteral("跑鞋"))},
        {QStringLiteral("7005"), DesktopItemPage(QStringLiteral("998"), QStringLiteral("旧款"))},
        {QStringLiteral("7006"), DesktopItemPage(QStringLiteral("997"), QStringLiteral("无类目"))},
        {QStringLiteral("7007"),
         QStringLiteral("<script>g_config = { cid : '50010850', }</script>")},
        {QStringLiteral("7008"),
         DesktopItemPage(QStringLiteral("996"), QStringLiteral("短链商品"))},
        {QStringLiteral("7009"),
         DesktopItemPage(QStringLiteral("995"), QStringLiteral("<b>粗体</b>&amp;杯<br>"))},
        {QStringLiteral("7010"), QStringLiteral("<html><title>无编号-淘宝网</title></html>")},
    };
    categoryPages_ = {
        {QStringLiteral("999"), CategoryPage(QStringLiteral("运动鞋>>跑步鞋"))},
        {QStringLiteral("998"),
         CategoryPage(QStringLiteral("女装>>旧类目")) + QStringLiteral("类目已冻结")},
        {QStringLiteral("996"), CategoryPage(QStringLiteral("箱包>>钱包"), QStringLiteral("line"))},
        {QStringLiteral("995"),
         CategoryPage(QStringLiteral("<i>数码</i> >>相机"), QStringLiteral("line"))},
    };
    market_->route("/item.htm", [this](const HttpRequest& request) {
        return HttpResponse::gbk(itemPages_.value(request.queryValue(QStringLiteral("id"))));
    });
    market_->route("/cat", [this](const HttpRequest& request) {
        return HttpResponse::utf8(
            categoryPages_.value(request.queryValue(QStringLiteral("id")),
                                 QStringLiteral("<html><body>没有这个类目</body></html>")));
    });
    market_->route("/mobile", HttpResponse::utf8(MobileItemPage(QStringLiteral("7003"))));
    // A short address: nothing for a plain request, a script hop for a browser.
    market_->route("/s/abc", [this](const HttpRequest& request) {
        if (!request.header("User-Agent").contains("QtWebEngine"))
            return HttpResponse::gbk(QString());
        return HttpResponse::utf8(QStringLiteral("<script>location.replace('%1')</script>")
                                      .arg(market_->url(QStringLiteral("/item.htm?id=7008"))));
    });

    window_ = std::make_unique<MainWindow>(*session_);
    window_->SetIdle();
    window_->show();
    messages_.start();
    busyDuringRules_.clear();
    connect(&data_->server, &TestHttpServer::requestReceived, this,
            [this](const HttpRequest& request) {
                if (request.path != RulePath)
                    return;
                Ui::Form1& ui = window_->controls();
                busyDuringRules_.append(QStringLiteral("%1 %2 %3 %4 %5")
                                            .arg(ui.Command7->isEnabled())
                                            .arg(ui.Command2->isEnabled())
                                            .arg(ui.Command8->isEnabled())
                                            .arg(ui.Frame5->isVisible())
                                            .arg(ui.Label4->text()));
            });
}

void TestQueryCategory::cleanup() {
    messages_.stop();
    window_.reset();
    config_.restore();
}

void TestQueryCategory::query(const QString& address) {
    Ui::Form1& ui = window_->controls();
    ui.Text2->clear();
    TypeInto(ui.Text2, address);
    QCOMPARE(ui.Text2->text(), address);
    QTest::mouseClick(ui.Command7, Qt::LeftButton);
}

void TestQueryCategory::queryShowsTitleAndPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("pathLine");
    QTest::addColumn<QString>("reportedItem"); // empty: no report

    QTest::newRow("desktop page, id in part 1")
        << QStringLiteral("/item.htm?id=7001") << QStringLiteral("商品名称：碎花连衣裙")
        << QStringLiteral("商品类目：女装/女士精品==>连衣裙") << QString();
    QTest::newRow("mall page, id in part 2")
        << QStringLiteral("/item.htm?spm=a1&id=7002&x=y") << QStringLiteral("商品名称：百褶半身裙")
        << QStringLiteral("商品类目：女装/女士精品==>半身裙") << QString();
    QTest::newRow("mobile address, id in part 3")
        << QStringLiteral("/mobile?from=//m.taobao.com/") << QStringLiteral("商品名称：功放机")
        << QStringLiteral("商品类目：影音电器==>音箱/音响==>功放") << QString();
    QTest::newRow("id in no table: the category page, reported")
        << QStringLiteral("/item.htm?id=7004") << QStringLiteral("商品名称：跑鞋")
        << QStringLiteral("商品类目：运动鞋==>跑步鞋") << QStringLiteral("7004");
    QTest::newRow("frozen category, reported")
        << QStringLiteral("/item.htm?id=7005") << QStringLiteral("商品名称：旧款")
        << QStringLiteral("商品类目：") + Frozen << QStringLiteral("7005");
    QTest::newRow("no path anywhere: the not-found text, reported")
        << QStringLiteral("/item.htm?id=7006") << QStringLiteral("商品名称：无类目") << NotFound
        << QStringLiteral("7006");
    QTest::newRow("no title") << QStringLiteral("/item.htm?id=7007") << QStringLiteral("商品名称：")
                              << QStringLiteral("商品类目：女装/女士精品==>连衣裙") << QString();
    QTest::newRow("short address through the hidden browser, no item id to report")
        << QStringLiteral("/s/abc") << QStringLiteral("商品名称：短链商品")
        << QStringLiteral("商品类目：箱包==>钱包") << QString();
    QTest::newRow("markup in title and path shown as it stands, not rendered")
        << QStringLiteral("/item.htm?id=7009") << QStringLiteral("商品名称：<b>粗体</b>&amp;杯<br>")
        << QStringLiteral("商品类目：<i>数码</i> ==>相机") << QStringLiteral("7009");
}

void TestQueryCategory::queryShowsTitleAndPath() {
    QFETCH(QString, path);
    QFETCH(QString, titleLine);
    QFETCH(QString, pathLine);
    QFETCH(QString, reportedItem);

    query(market_->url(path));

    Ui::Form1& ui = window_->controls();
    QCOMPARE(ui.Label2->text(), titleLine);
    QCOMPARE(ui.Label3->text(), pathLine);
    QCOMPARE(Shown(ui.Label2), titleLine);
    QCOMPARE(Shown(ui.Label3), pathLine);
    QCOMPARE(messages_.texts, QStringList());
    QCOMPARE(busyDuringRules_, QStringList{QStringLiteral("0 0 0 1 正在查询......")});
    QVERIFY(ui.Command7->isEnabled() && ui.Command2->isEnabled() && ui.Command8->isEnabled());
    QVERIFY(ui.Frame5->isHidden());

    QCOMPARE(data_->server.count(ReportPath), reportedItem.isEmpty() ? 0 : 1);
    if (!reportedItem.isEmpty()) {
        const HttpRequest report = data_->server.requests(ReportPath).value(0);
        QCOMPARE(report.queryValue(QStringLiteral("id")), reportedItem);
        QCOMPARE(report.queryValue(QStringLiteral("f")), QStringLiteral("1"));
    }
    QCOMPARE(fallback_->server.total(), 0);
}

void TestQueryCategory::badInputOnlyGetsItsMessage_data() {
    QTest::addColumn<QString>("input"); // null: the box's own hint text
    QTest::addColumn<QString>("message");
    const QString wrong = QStringLiteral("输入的商品网址有误，请检查！");
    QTest::newRow("hint text left in the box") << QString() << wrong;
    QTest::newRow("asks for input")
        << QStringLiteral("请输入网址") << QStringLiteral("输入淘宝商品网址！");
    QTest::newRow("leading blank")
        << QStringLiteral(" http://item.taobao.com/item.htm?id=1") << wrong;
    QTest::newRow("too short") << QStringLiteral("htt") << wrong;
}

void TestQueryCategory::badInputOnlyGetsItsMessage() {
    QFETCH(QString, input);
    QFETCH(QString, message);
    Ui::Form1& ui = window_->controls();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    ui.Command8->setFocus();
    if (!input.isNull()) {
        ui.Text2->clear();
        TypeInto(ui.Text2, input);
    }
    QTest::mouseClick(ui.Command7, Qt::LeftButton);

    QCOMPARE(messages_.texts, QStringList{message});
    QCOMPARE(QApplication::focusWidget(), ui.Text2);
    QCOMPARE(ui.Label2->text(), QStringLiteral("商品名称："));
    QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目："));
    QVERIFY(ui.Command7->isEnabled() && ui.Frame5->isHidden());
    QCOMPARE(data_->server.total() + market_->total(), 0);
}

void TestQueryCategory::pageThatCannotBeFetchedLeavesTheLinesAndFreesTheButtons() {
    query(market_->url(QStringLiteral("/item.htm?id=7001")));
    Ui::Form1& ui = window_->controls();
    const QString titleLine = ui.Label2->text();
    const QString pathLine = ui.Label3->text();
    QCOMPARE(pathLine, QStringLiteral("商品类目：女装/女士精品==>连衣裙"));

    market_->route("/never", HttpResponse::never());
    ShortenWaits(*session_, *market_, "/never");
    query(market_->url(QStringLiteral("/never?id=7009")));

    QCOMPARE(ui.Label2->text(), titleLine);
    QCOMPARE(ui.Label3->text(), pathLine);
    QVERIFY(ui.Command7->isEnabled() && ui.Command2->isEnabled() && ui.Command8->isEnabled());
    QVERIFY(ui.Frame5->isHidden());
    // Direct, through the browser, after the (refused) hand-over; each direct try is sent twice.
    QVERIFY2(market_->count("/never") >= 5, qPrintable(QString::number(market_->count("/never"))));
    QCOMPARE(messages_.texts, QStringList());
    QCOMPARE(data_->server.count(ReportPath), 0);
    QCOMPARE(data_->tableFetches(), 2); // from the first query only
}

void TestQueryCategory::everyClickStartsFromScratch() {
    const QString address = market_->url(QStringLiteral("/item.htm?id=7004"));
    query(address);
    QTest::mouseClick(window_->controls().Command7, Qt::LeftButton);
    QCOMPARE(window_->controls().Label3->text(), QStringLiteral("商品类目：运动鞋==>跑步鞋"));
    QCOMPARE(data_->server.count(RulePath), 2);
    QCOMPARE(data_->tableFetches(), 2 * 5);
    QCOMPARE(market_->count("/cat"), 2);
    QCOMPARE(data_->server.count(ReportPath), 2);
    QCOMPARE(data_->server.requests(RulePath).value(1).target,
             QByteArray("/plsplm/get_lm2.asp?j=c0ffee&t=388931"));
}

void TestQueryCategory::queryButtonKeepsTheFocus() {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    query(market_->url(QStringLiteral("/item.htm?id=7001")));
    QCOMPARE(window_->controls().Label3->text(),
             QStringLiteral("商品类目：女装/女士精品==>连衣裙"));
    // Disabling the focused button while the query ran must not leave the focus (and a
    // selection that typing would overwrite) in the report box.
    QCOMPARE(QApplication::focusWidget(), window_->controls().Command7);
}

void TestQueryCategory::enterInTheAddressBoxQueriesAsTheButtonDoes() {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    Ui::Form1& ui = window_->controls();
    ui.Text2->clear();
    ui.Text2->setFocus();
    TypeInto(ui.Text2, market_->url(QStringLiteral("/item.htm?id=7001")));
    QTest::keyClick(ui.Text2, Qt::Key_Return);

    QCOMPARE(busyDuringRules_, QStringList{QStringLiteral("0 0 0 1 正在查询......")});
    QCOMPARE(ui.Label2->text(), QStringLiteral("商品名称：碎花连衣裙"));
    QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目：女装/女士精品==>连衣裙"));
    QVERIFY(ui.Command7->isEnabled() && ui.Frame5->isHidden());
    QCOMPARE(QApplication::focusWidget(), ui.Text2); // ready for the next address
}

void TestQueryCategory::categoryLineTellsWhyThereIsNoPath_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("pathLine");
    QTest::addColumn<QString>("why"); // the line's tool tip
    QTest::newRow("no category id in the page")
        << QStringLiteral("7010") << NotFound << NotFoundToolTip(QStringLiteral("页面里没有类目"));
    QTest::newRow("id in no table, no path on its page")
        << QStringLiteral("7006") << NotFound << NotFoundToolTip(QStringLiteral("类目表里没有"));
    QTest::newRow("frozen") << QStringLiteral("7005") << QStringLiteral("商品类目：") + Frozen
                            << QStringLiteral("已冻结");
    QTest::newRow("path found: no tip")
        << QStringLiteral("7001") << QStringLiteral("商品类目：女装/女士精品==>连衣裙")
        << QString();
}

void TestQueryCategory::categoryLineTellsWhyThereIsNoPath() {
    QFETCH(QString, id);
    QFETCH(QString, pathLine);
    QFETCH(QString, why);
    Ui::Form1& ui = window_->controls();
    ui.Label3->setToolTip(QStringLiteral("from before"));
    query(market_->url(QStringLiteral("/item.htm?id=") + id));
    QCOMPARE(ui.Label3->text(), pathLine);
    QCOMPARE(ui.Label3->toolTip(), why);
    QCOMPARE(QAccessible::queryAccessibleInterface(ui.Label3)->text(QAccessible::Description), why);
}

void TestQueryCategory::pathCopiedAsShown() {
    query(market_->url(QStringLiteral("/mobile?from=//m.taobao.com/")));
    QLabel* line = window_->controls().Label3;
    QCOMPARE(line->text(), QStringLiteral("商品类目：影音电器==>音箱/音响==>功放"));
    QApplication::clipboard()->clear();
    ChooseFromContextMenu(line, QPoint(20, 8), QStringLiteral("复制"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("影音电器==>音箱/音响==>功放"));
}

LIMU_BROWSER_TEST_MAIN(TestQueryCategory)
#include "test_query_category.moc"
