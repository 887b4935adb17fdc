#include "app/main_window.h"
#include "app/start_up.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"
#include "login/in_process_browser.h"
#include "login/login_window.h"
#include "login/web_browser.h"
#include "net/fetch_page.h"
#include "query/data_server.h"
#include "query/mobile_address.h"
#include "query/rule_table.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/login_windows.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_windows.h"
#include "tests/support/test_main.h"
#include "tools/dataserver/data_server.h"
#include "tools/tables/build_run.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace limu;
using namespace limu::tools;
using limu::test::OpenLoginWindows;

namespace {

const QString DemoDir = QStringLiteral(LIMU_SOURCE_DIR "/tools/demo");
// The demo's data server and its marketplace: one server under two names (tools/demo/run-demo.sh).
const QString DemoHost = QStringLiteral("127.0.0.1:8931");
// The two spellings must stay different, so that the copy can move each to the new port and still
// keep data server and marketplace apart.
const QString DemoMarket = QStringLiteral("localhost:8931");

// Copies a demo file with the demo server's address moved to the test server's port.
bool CopyMovedFile(const QString& source, const QString& target, quint16 port) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile in(source);
    QFile out(target);
    // The source is opened first. If that fails, the target is not opened and no empty file is
    // left behind.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    out.write(QString::fromUtf8(in.readAll())
                  .replace(DemoHost, QStringLiteral("127.0.0.1:%1").arg(port))
                  .replace(DemoMarket, QStringLiteral("localhost:%1").arg(port))
                  .toUtf8());
    return true;
}

// Keeps the folder layout by appending what follows from in each path: for from ending in /site,
// the file /site/demo/index.htm adds /demo/index.htm to to. For that reason from must not end in a
// slash. The first file that fails ends the copy.
bool CopyMoved(const QString& from, const QString& to, quint16 port) {
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        if (!CopyMovedFile(source, to + source.mid(from.size()), port))
            return false;
    }
    return true;
}

// A new user in the login window: logs in on the demo's login page or clicks the demo's slider,
// and leaves by "退出" once the window shows the item whose title it waits for. Gives up after
// 30 s, so that a fault ends the hand-over instead of leaving it waiting.
class DemoUser : public QObject {
public:
    // Has to exist before the query starts, since the click on the query button returns only after
    // the hand-over is finished. The timer gives it its turns in the meantime. Both timers are
    // tied to this object, so neither fires after it is destroyed.
    explicit DemoUser(const QString& itemTitle)
        : itemTitle_(itemTitle) {
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(100);
        QTimer::singleShot(30000, this, [this] {
            tick_.stop();
            for (LoginWindow* window : OpenLoginWindows())
                window->close();
        });
    }

    QStringList did; // what the user did, in order

private:
    void step() {
        const QList<LoginWindow*> windows = OpenLoginWindows();
        for (LoginWindow* window : windows) {
            // A page that is still loading is left for a later tick, 100 ms on.
            if (window->browser().readyState() != WebBrowser::Complete)
                continue;
            const QString page = window->browser().outerHtml();
            for (const char* button : {"demo-login-button", "demo-slider"}) {
                // did serves as the guard as well as the record: a button named in it is not
                // clicked again, even if the page still shows it on later ticks.
                if (!page.contains(QLatin1String(button)) || did.contains(QLatin1String(button)))
                    continue;
                did << QLatin1String(button);
                window->findChild<QWebEngineView*>()->page()->runJavaScript(
                    QStringLiteral("document.getElementById('%1').click()")
                        .arg(QLatin1String(button)));
            }
            // page was read before the click, and runJavaScript returns without waiting for it, so
            // the item normally appears on a later tick. A login then leaves did as
            // demo-login-button, 退出. The test on did keeps the user from leaving before having
            // done anything.
            if (!did.isEmpty() && page.contains(itemTitle_)) {
                did << QStringLiteral("退出");
                QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Command2")),
                                  Qt::LeftButton);
            }
        }
    }

    QString itemTitle_;
    QTimer tick_;
};

} // namespace

// The demo as a user sees it: the program's own windows and operations, built with the demo's
// configuration, against limu-dataserver serving the sample site and tables.
class TestDemoProgram : public QObject, test::ProgramFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpChoosesTheDemoServer();
    void mobileAddressComesBackAsTheItemPage();
    void singleQueryShowsEverySampleItem_data();
    void singleQueryShowsEverySampleItem();
    void wrongCategoryReportIsStored();
    void batchQueryShowsEverySampleItem();
    void todaysWallAndCheckPassInTheLoginWindow_data();
    void todaysWallAndCheckPassInTheLoginWindow();
    void scriptedPageAndShareLinkShowTheirPaths_data();
    void scriptedPageAndShareLinkShowTheirPaths();

private:
    TableRows runBatch(const QString& listPath);
    // Types address into the address box and presses 查询类目, as a user does.
    void query(const QString& address);

    QTemporaryDir temp_;
    QString host_;   // the data server
    QString market_; // the same server as the demo's marketplace
    std::unique_ptr<DataServer> server_;
};

void TestDemoProgram::initTestCase() {
    QVERIFY(temp_.isValid());
    BuildRequest request;
    request.exportPath = DemoDir + QStringLiteral("/sample-itemcats.txt");
    request.outDir = temp_.filePath(QStringLiteral("tables"));
    QVERIFY(BuildTablesFromExport(request).ok);

    DataServerOptions options;
    options.dataDir = temp_.filePath(QStringLiteral("site"));
    options.tablesDir = request.outDir;
    QDir().mkpath(options.dataDir);
    server_ = std::make_unique<DataServer>(options);
    const quint16 port = server_->listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    host_ = QStringLiteral("127.0.0.1:%1").arg(port);
    market_ = QStringLiteral("localhost:%1").arg(port);
    QVERIFY(CopyMoved(DemoDir + QStringLiteral("/site"), options.dataDir, port));
    QVERIFY(CopyMovedFile(DemoDir + QStringLiteral("/addresses.txt"),
                          temp_.filePath(QStringLiteral("addresses.txt")), port));
    const Status opened = server_->open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));

    // The values tools/demo/run-demo.sh configures, on the test server's port.
    test::PointAtDemoSite(*config_, QStringLiteral("http://%1/").arg(host_),
                          QStringLiteral("http://%1/").arg(market_));
    config_->MarketDomain = QStringLiteral("localhost");

    // The pages of the older shapes ask for no login: a hand-over there would mean a fault.
    // Only the test of today's login wall and check lets the login window open.
    startProgram();
}

void TestDemoProgram::cleanupTestCase() {
    stopProgram();
    server_.reset();
}

void TestDemoProgram::startUpChoosesTheDemoServer() {
    QVERIFY(StartUp(*session_, *window_));
    QCOMPARE(session_->state.PrimaryServerBase, QStringLiteral("http://%1/").arg(host_));
    QVERIFY(!session_->state.InstallationId.isEmpty());
    // The window has to be on screen before the later slots send it mouse clicks.
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestDemoProgram::mobileAddressComesBackAsTheItemPage() {
    // The mobile shape keeps "//m." inside the path; the program's fetchers must send it so.
    const RuleTable rules = FetchRuleTable(*session_);
    const QString mobile =
        QStringLiteral("http://%1/demo//m.taobao.com/item.htm?id=600000000301").arg(market_);
    QString address = RewriteMobileAddress(*session_, mobile, rules);
    QCOMPARE(
        address,
        QStringLiteral("http://%1/demo/item.taobao.com/item.htm?id=600000000301").arg(market_));
    const QString page = FetchPage(*session_, address, WaitMode::OneMinute).text;
    QCOMPARE(ExtractTitle(page, rules), QStringLiteral("【示例】不粘炒锅 家用燃气灶适用"));
    QCOMPARE(ExtractCategoryId(page, rules), QStringLiteral("9406"));
}

void TestDemoProgram::singleQueryShowsEverySampleItem_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("pathLine");
    // True where the single query itself sends a report, which it does for the two items whose
    // category id the tables lack.
    QTest::addColumn<bool>("reported");
    QTest::newRow("desktop") << QStringLiteral("demo/item.taobao.com/item.htm?id=600000000101")
                             << QStringLiteral("商品名称：【示例】纯棉碎花连衣裙 夏季新款")
                             << QStringLiteral("商品类目：示例服饰/鞋包==>女装==>连衣裙") << false;
    QTest::newRow("mall") << QStringLiteral("demo/detail.tmall.com/item.htm?id=600000000201")
                          << QStringLiteral("商品名称：【示例】轻量缓震跑步鞋 男女同款")
                          << QStringLiteral("商品类目：示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋")
                          << false;
    QTest::newRow("mobile") << QStringLiteral("demo//m.taobao.com/item.htm?id=600000000301")
                            << QStringLiteral("商品名称：【示例】不粘炒锅 家用燃气灶适用")
                            << QStringLiteral("商品类目：示例家居/日用==>厨房用品==>锅具==>炒锅")
                            << false;
    QTest::newRow("one level") << QStringLiteral("demo/item.taobao.com/item.htm?id=600000000401")
                               << QStringLiteral("商品名称：【示例】双卡双待老人手机 大字大声")
                               << QStringLiteral("商品类目：示例手机") << false;
    QTest::newRow("missing from the tables")
        << QStringLiteral("demo/item.taobao.com/item.htm?id=600000000501")
        << QStringLiteral("商品名称：【示例】成猫粮 2.5kg")
        << QStringLiteral("商品类目：示例宠物/水族==>猫粮==>成猫粮") << true;
    // The single query shows the notice that the category is frozen, while the batch query shows
    // this item's path, 示例影像==>胶卷.
    QTest::newRow("frozen") << QStringLiteral("demo/item.taobao.com/item.htm?id=600000000601")
                            << QStringLiteral("商品名称：【示例】旧款相机胶卷")
                            << QStringLiteral(
                                   "商品类目：该类目已被冻结，现在不能发布商品，原商品是以前发布的")
                            << true;
}

void TestDemoProgram::singleQueryShowsEverySampleItem() {
    QFETCH(QString, path);
    QFETCH(QString, titleLine);
    QFETCH(QString, pathLine);
    QFETCH(bool, reported);
    // Reports pile up on the server from row to row, so the count is compared with its value
    // before the click: from 3 it must go to 4 when reported is true and stay at 3 otherwise.
    const qsizetype reportsBefore = server_->reports()->count();
    messages_.texts.clear();
    Ui::Form1& ui = window_->controls();
    ui.Text2->setText(QStringLiteral("http://%1/").arg(market_) + path);
    QTest::mouseClick(ui.Command7, Qt::LeftButton);
    QCOMPARE(ui.Label2->text(), titleLine);
    QCOMPARE(ui.Label3->text(), pathLine);
    QCOMPARE(messages_.texts, QStringList());
    QCOMPARE(server_->reports()->count(), reportsBefore + (reported ? 1 : 0));
}

void TestDemoProgram::wrongCategoryReportIsStored() {
    const qsizetype reportsBefore = server_->reports()->count();
    messages_.texts.clear();
    Ui::Form1& ui = window_->controls();
    // insert adds text at the cursor and doesn't replace any, so the address stands alone in the
    // box only if this click leaves it empty.
    QTest::mouseClick(ui.Text1, Qt::LeftButton);
    ui.Text1->insert(
        QStringLiteral("http://%1/demo/detail.tmall.com/item.htm?id=600000000202").arg(market_));
    ui.Option1->setChecked(true);
    QTest::mouseClick(ui.Command8, Qt::LeftButton);
    QCOMPARE(messages_.texts, QStringList{QStringLiteral("提交网址成功！")});
    const QList<Report> reports = server_->reports()->all();
    QCOMPARE(reports.size(), reportsBefore + 1);
    // The size comparison above returns on failure, so last() is never called on an empty list.
    // The address carries just the item id; category 9202 has to come from the program's own
    // reading of the page.
    QCOMPARE(reports.last().itemId, QStringLiteral("600000000202"));
    QCOMPARE(reports.last().categoryId, QStringLiteral("9202"));
    QCOMPARE(reports.last().kind, QStringLiteral("1"));
}

TableRows TestDemoProgram::runBatch(const QString& listPath) {
    return test::RunBatchFromList(*window_, listPath);
}

void TestDemoProgram::batchQueryShowsEverySampleItem() {
    const qsizetype reportsBefore = server_->reports()->count();
    const TableRows rows = runBatch(temp_.filePath(QStringLiteral("addresses.txt")));
    const QString base = QStringLiteral("http://%1/demo/").arg(market_);
    const TableRows expected = {
        {QStringLiteral("商品名称"), QStringLiteral("商品类目"), QStringLiteral("商品网址"),
         QStringLiteral("备注"), QStringLiteral("类目ID")},
        {QStringLiteral("【示例】纯棉碎花连衣裙 夏季新款"),
         QStringLiteral("示例服饰/鞋包==>女装==>连衣裙"),
         base + QStringLiteral("item.taobao.com/item.htm?id=600000000101"), QString(),
         QStringLiteral("9102")},
        {QStringLiteral("【示例】轻量缓震跑步鞋 男女同款"),
         QStringLiteral("示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋"),
         base + QStringLiteral("detail.tmall.com/item.htm?id=600000000201"), QString(),
         QStringLiteral("9122")},
        {QStringLiteral("【示例】平板电脑保护套 三折支架款"),
         QStringLiteral("示例数码/电脑==>iPad/平板配件==>保护套"),
         base + QStringLiteral("detail.tmall.com/item.htm?id=600000000202"), QString(),
         QStringLiteral("9202")},
        {QStringLiteral("【示例】不粘炒锅 家用燃气灶适用"),
         QStringLiteral("示例家居/日用==>厨房用品==>锅具==>炒锅"),
         base + QStringLiteral("item.taobao.com/item.htm?id=600000000301"), QString(),
         QStringLiteral("9406")},
        {QStringLiteral("【示例】双卡双待老人手机 大字大声"), QStringLiteral("示例手机"),
         base + QStringLiteral("item.taobao.com/item.htm?id=600000000401"), QString(),
         QStringLiteral("9300")},
        {QStringLiteral("【示例】成猫粮 2.5kg"), QStringLiteral("示例宠物/水族==>猫粮==>成猫粮"),
         base + QStringLiteral("item.taobao.com/item.htm?id=600000000501"), QString(),
         QStringLiteral("9999")},
        {QStringLiteral("【示例】旧款相机胶卷"), QStringLiteral("示例影像==>胶卷"),
         base + QStringLiteral("item.taobao.com/item.htm?id=600000000601"), QString(),
         QStringLiteral("9998")},
    };
    QCOMPARE(rows, expected);
    // The batch reports a missing id only when the category page gives nothing; both pages of
    // the demo give a path.
    QCOMPARE(server_->reports()->count(), reportsBefore);
}

// The click returns when the query is done, login window included, so callers can read the labels
// straight away.
void TestDemoProgram::query(const QString& address) {
    Ui::Form1& ui = window_->controls();
    ui.Text2->setText(address);
    QTest::mouseClick(ui.Command7, Qt::LeftButton);
}

void TestDemoProgram::todaysWallAndCheckPassInTheLoginWindow_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("passedBy");
    QTest::newRow("login wall") << QStringLiteral("600000000701")
                                << QStringLiteral("【示例】免烫商务衬衫 长袖")
                                << QStringLiteral("示例服饰/鞋包==>男装==>衬衫")
                                << QStringLiteral("demo-login-button");
    // This row needs a pass of its own: the check waits for another cookie than the login wall, so
    // the login of the row before doesn't open it.
    QTest::newRow("slider check") << QStringLiteral("600000000801")
                                  << QStringLiteral("【示例】头戴式降噪耳机 蓝牙款")
                                  << QStringLiteral("示例数码/电脑==>耳机/耳麦")
                                  << QStringLiteral("demo-slider");
}

void TestDemoProgram::todaysWallAndCheckPassInTheLoginWindow() {
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(QString, passedBy);
    session_->state.LoginWindowOpenCount = 1;
    InstallInProcessLoginWindow(*session_);
    messages_.texts.clear();
    const QString address =
        QStringLiteral("http://%1/demo/item.taobao.com/item.htm?id=").arg(market_) + id;
    {
        DemoUser user(title);
        query(address);
        QCOMPARE(user.did, (QStringList{passedBy, QStringLiteral("退出")}));
    }
    Ui::Form1& ui = window_->controls();
    QCOMPARE(ui.Label2->text(), QStringLiteral("商品名称：") + title);
    QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目：") + path);
    QCOMPARE(session_->state.LoginWindowOpenCount, 2);
    QCOMPARE(session_->state.LoginTargetAddress, address);

    // The same item again: the window's cookie goes with the program's requests now.
    ui.Label3->clear();
    query(address);
    QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目：") + path);
    QCOMPARE(session_->state.LoginWindowOpenCount, 2);
    QVERIFY(OpenLoginWindows().isEmpty());
    QCOMPARE(messages_.texts, QStringList());
    session_->showLoginWindow = nullptr;
    session_->state.LoginWindowOpenCount = LoginOpenCountLimit;
}

void TestDemoProgram::scriptedPageAndShareLinkShowTheirPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("pathLine");
    // The page as sent has no category id, so a path here shows that the program also reads the
    // page after its script has run.
    QTest::newRow("category id written by a script")
        << QStringLiteral("demo/item.taobao.com/item.htm?id=600000000901")
        << QStringLiteral("商品名称：【示例】桌面收纳盒 三格抽屉")
        << QStringLiteral("商品类目：示例家居/日用==>收纳/整理==>收纳盒");
    // This address has no item id. The page's script names item 600000000101, with the test's port
    // put in by the copy, and the labels must be those of that item.
    QTest::newRow("share link") << QStringLiteral("demo/m.tb.cn/h.Demo101.htm")
                                << QStringLiteral("商品名称：【示例】纯棉碎花连衣裙 夏季新款")
                                << QStringLiteral("商品类目：示例服饰/鞋包==>女装==>连衣裙");
}

void TestDemoProgram::scriptedPageAndShareLinkShowTheirPaths() {
    QFETCH(QString, path);
    QFETCH(QString, titleLine);
    QFETCH(QString, pathLine);
    messages_.texts.clear();
    query(QStringLiteral("http://%1/").arg(market_) + path);
    Ui::Form1& ui = window_->controls();
    QCOMPARE(ui.Label2->text(), titleLine);
    QCOMPARE(ui.Label3->text(), pathLine);
    QCOMPARE(messages_.texts, QStringList());
}

LIMU_BROWSER_TEST_MAIN(TestDemoProgram)
#include "test_demo_program.moc"
