#include "net/fetch_page.h"
#include "query/category_lookup.h"
#include "query/category_tables.h"
#include "query/item_address.h"
#include "query/rule_extensions.h"
#include "query/rule_table.h"
#include "query/table_text.h"
#include "tests/support/shared_data.h"
#include "tests/tools/raw_get.h"
#include "text/marker_cuts.h"
#include "tools/dataserver/data_server.h"
#include "tools/tables/build_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace limu;
using namespace limu::tools;
using limu::test::FromGbk;
using limu::test::RawGet;
using limu::test::SharedDataFolder;

namespace {

const QString DemoDir = QStringLiteral(LIMU_SOURCE_DIR "/tools/demo");

QString ReadUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QByteArray Target(const QString& address) {
    const QUrl url(address);
    return url.path(QUrl::FullyEncoded).toUtf8() + "?" + url.query(QUrl::FullyEncoded).toUtf8();
}

} // namespace

// The demo as scripts/run.sh starts it: tables from the sample list, the sample site served,
// and the program's own cutting and lookup code on what the server answers.
class TestDemo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverAnswersTheStartUpRequests();
    void sampleItemsResolveToTheirPaths_data();
    void sampleItemsResolveToTheirPaths();
    void idsMissingFromTheTablesHaveCategoryPages();
    void sampleRulesFitTheRealSavedPages_data();
    void sampleRulesFitTheRealSavedPages();
    void todaysPagesHoldTheirMarkersAndNoOtherPageDoes();
    void demoMarkersMarkOnlyTheSavedCheckPage_data();
    void demoMarkersMarkOnlyTheSavedCheckPage();

private:
    QString get(const QString& address, bool gbk, const QByteArray& cookies = {});
    QString table(int file);
    // The path the tables give the category id; empty when no part holds it.
    QString tablePath(const QString& categoryId);

    // Declared before server_, so the folder is removed after the server that reads its tables is
    // gone.
    QTemporaryDir temp_;
    std::unique_ptr<DataServer> server_;
    quint16 port_ = 0;
    RuleTable rules_;
};

void TestDemo::initTestCase() {
    QVERIFY(temp_.isValid());
    BuildRequest request;
    request.exportPath = DemoDir + QStringLiteral("/sample-itemcats.txt");
    request.outDir = temp_.filePath(QStringLiteral("tables"));
    request.fullCheck = true;
    const BuildOutcome built = BuildTablesFromExport(request);
    QVERIFY2(built.ok, qPrintable(built.errors.join(QLatin1Char('\n'))));
    QCOMPARE(built.leaves, 19);

    DataServerOptions options;
    options.dataDir = DemoDir + QStringLiteral("/site");
    options.tablesDir = request.outDir;
    options.db = temp_.filePath(QStringLiteral("reports.sqlite"));
    server_ = std::make_unique<DataServer>(options);
    const Status opened = server_->open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));
    port_ = server_->listen(QHostAddress::LocalHost, 0);
    QVERIFY(port_ != 0);

    const auto rules = RawGet(port_, "/plsplm/get_lm2.asp?j=demo&t=388931");
    QCOMPARE(rules.status, 200);
    const QString body = FromGbk(rules.body);
    QVERIFY(body.contains(QStringLiteral("get_lm2")));
    rules_ = ParseRuleTable(body);
}

// Qt Test calls this even after a failed initTestCase, when server_ may still be null; reset
// accepts that.
void TestDemo::cleanupTestCase() {
    server_.reset();
}

// The caller has to know the encoding: item pages are read as GBK, mobile and category pages as
// UTF-8. The cookie header is a raw line and needs its own line end. The status is not looked at,
// so an error answer comes back as page text.
QString TestDemo::get(const QString& address, bool gbk, const QByteArray& cookies) {
    const auto answer = RawGet(port_, Target(address),
                               cookies.isEmpty() ? QByteArray() : "Cookie: " + cookies + "\r\n");
    return gbk ? FromGbk(answer.body) : QString::fromUtf8(answer.body);
}

// file indexes the array and must lie in 0 to 4: 0 is the prefix table, 1 to 4 are the leaf parts.
// Each call sends a new request.
QString TestDemo::table(int file) {
    static const char* const names[] = {"tblm_f1.txt", "tblm_f2_1d.txt", "tblm_f2_2d.txt",
                                        "tblm_f2_3d.txt", "tblm_f2_4d.txt"};
    return FromGbk(RawGet(port_, QByteArray("/plsplm/") + names[file] + "?t=12413277").body);
}

void TestDemo::serverAnswersTheStartUpRequests() {
    QVERIFY(
        FromGbk(RawGet(port_, "/plsplm/g_splm20.asp?4242").body).contains(QStringLiteral("splm")));
    QCOMPARE(FromGbk(RawGet(port_, "/plsplm/s_ver.txt?17").body).trimmed(), QStringLiteral("2.4"));
    QVERIFY(table(0).contains(QStringLiteral("splm1")));
    for (int part = 1; part <= 4; ++part)
        QVERIFY(table(part).contains(QStringLiteral("splm2")));
    QCOMPARE(rules_[89], QStringLiteral("199"));
    QCOMPARE(RawGet(port_, "/tblm.asp").status, 200);
    QCOMPARE(RawGet(port_, "/derezura.html").status, 200);
    QCOMPARE(RawGet(port_, "/demo/login.htm").status, 200);
}

void TestDemo::sampleItemsResolveToTheirPaths_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::newRow("desktop")
        << QStringLiteral("http://localhost:8931/demo/item.taobao.com/item.htm?id=600000000101")
        << QStringLiteral("【示例】纯棉碎花连衣裙 夏季新款")
        << QStringLiteral("示例服饰/鞋包==>女装==>连衣裙");
    QTest::newRow("mall")
        << QStringLiteral("http://localhost:8931/demo/detail.tmall.com/item.htm?id=600000000201")
        << QStringLiteral("【示例】轻量缓震跑步鞋 男女同款")
        << QStringLiteral("示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋");
    QTest::newRow("older mall")
        << QStringLiteral("http://localhost:8931/demo/detail.tmall.com/item.htm?id=600000000202")
        << QStringLiteral("【示例】平板电脑保护套 三折支架款")
        << QStringLiteral("示例数码/电脑==>iPad/平板配件==>保护套");
    QTest::newRow("mobile")
        << QStringLiteral("http://localhost:8931/demo//m.taobao.com/item.htm?id=600000000301")
        << QStringLiteral("【示例】不粘炒锅 家用燃气灶适用")
        << QStringLiteral("示例家居/日用==>厨房用品==>锅具==>炒锅");
    // The expected path has no arrow, although tablePath insists on a prefix and a leaf that are
    // both not blank. The row therefore covers how CategoryPathText joins the two for a category
    // of one level.
    QTest::newRow("one level")
        << QStringLiteral("http://localhost:8931/demo/item.taobao.com/item.htm?id=600000000401")
        << QStringLiteral("【示例】双卡双待老人手机 大字大声") << QStringLiteral("示例手机");
}

void TestDemo::sampleItemsResolveToTheirPaths() {
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QVERIFY(ValidateQueryAddress(address).accepted);
    QVERIFY(IsItemAddress(address));
    QVERIFY(ExtractItemId(address).has_value());

    QString pageAddress = address;
    if (address.contains(QStringLiteral("//m."))) {
        // The program rewrites a mobile address to the item page base of the demo build.
        const QString mobile = get(address, false);
        const QString id = ThreeMarkerCut(mobile, rules_[25], rules_[26], rules_[27]);
        QCOMPARE(id, ExtractItemId(address).value());
        pageAddress =
            QStringLiteral("http://localhost:8931/demo/item.taobao.com/item.htm?id=") + id;
    }
    const QString page = get(pageAddress, true);
    QCOMPARE(ExtractTitle(page, rules_), title);
    const QString categoryId = ExtractCategoryId(page, rules_);
    QVERIFY(!categoryId.isEmpty());
    QCOMPARE(tablePath(categoryId), path);
}

// Asks the leaf parts in turn and stops at the first that holds the id, so an id in part 2 never
// causes a request for part 3. The record's prefixKey then leads to the upper levels in table 0.
// An incomplete record, or a blank prefix or leaf, gives an empty path too, and no later part is
// tried.
QString TestDemo::tablePath(const QString& categoryId) {
    LeafRecord record;
    for (int part = 1; part <= 4 && !record.found; ++part)
        record = FindLeafRecord(table(part), categoryId);
    if (!record.found || !record.complete)
        return {};
    const QString prefix = LookupPrefix(table(0), record.prefixKey);
    const QString leaf = DecodeTableText(record.leafText);
    if (prefix.trimmed().isEmpty() || leaf.trimmed().isEmpty())
        return {};
    return CategoryPathText(prefix, leaf);
}

void TestDemo::idsMissingFromTheTablesHaveCategoryPages() {
    const QString page =
        get(QStringLiteral("http://localhost:8931/demo/item.taobao.com/item.htm?id=600000000501"),
            true);
    const QString missingId = ExtractCategoryId(page, rules_);
    QCOMPARE(missingId, QStringLiteral("9999"));
    for (int part = 1; part <= 4; ++part)
        QVERIFY(!FindLeafRecord(table(part), missingId).found);
    // Rule 18 is the start of the category page's address and the id is appended to it. Rule 28's
    // marker tells the two kinds of page apart: absent for 9999, present for the frozen 9998.
    const QString categoryPage = get(rules_[18] + missingId, false);
    QVERIFY(ContainsMarker(categoryPage, rules_[19]));
    QVERIFY(!ContainsMarker(categoryPage, rules_[28]));
    QCOMPARE(CutCategoryPagePath(categoryPage, rules_),
             QStringLiteral("示例宠物/水族==>猫粮==>成猫粮"));

    const QString frozen = get(rules_[18] + QStringLiteral("9998"), false);
    QVERIFY(ContainsMarker(frozen, rules_[28]));

    // Target drops whatever host the report address names, so the report reaches this test's
    // server and the database in temp_.
    const QString report =
        FromGbk(RawGet(port_, Target(ReportRequestAddress(QStringLiteral("600000000501"), missingId,
                                                          QStringLiteral("1"))))
                    .body);
    QVERIFY(report.contains(QStringLiteral("提交成功")));
}

void TestDemo::sampleRulesFitTheRealSavedPages_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("title");
    for (const test::SavedItemPage& page : test::SavedDesktopItemPages())
        QTest::newRow(page.row) << page.file << page.categoryId << page.title;
}

void TestDemo::sampleRulesFitTheRealSavedPages() {
    QFETCH(QString, file);
    QFETCH(QString, categoryId);
    QFETCH(QString, title);
    const QString path = SharedDataFolder() + QLatin1Char('/') + file;
    if (!QFile::exists(path))
        QSKIP("the saved pages are not there (LIMU_SHARED_DATA)");
    // The saved pages are read as UTF-8, while the demo's item pages arrive from the server as
    // GBK.
    const QString page = ReadUtf8(path);
    QCOMPARE(ExtractCategoryId(page, rules_), categoryId);
    if (!title.isEmpty())
        QCOMPARE(ExtractTitle(page, rules_), title);
}

void TestDemo::todaysPagesHoldTheirMarkersAndNoOtherPageDoes() {
    const QStringList markers = MoreBlockedPageMarkers(rules_);
    QCOMPARE(markers, (QStringList{QStringLiteral("login_jump"), QStringLiteral("rgv587_flag"),
                                   QStringLiteral("亲，请拖动下方滑块完成验证")}));
    QVERIFY(RenderedReadOn(rules_));
    const QString item = QStringLiteral("http://localhost:8931/demo/item.taobao.com/item.htm?id=");

    // Behind the wall and the check until their cookies come; the item pages then.
    const QString wall = get(item + QStringLiteral("600000000701"), true);
    QVERIFY(IsSecurityCheckPage(wall, markers));
    QVERIFY(ExtractCategoryId(wall, rules_).isEmpty());
    // The same address with the cookie now gives the item page, which shows that the cookie alone
    // decides between wall and item.
    const QString loggedIn = get(item + QStringLiteral("600000000701"), true, "limu_demo_login=1");
    QVERIFY(!IsSecurityCheckPage(loggedIn, markers));
    QCOMPARE(ExtractTitle(loggedIn, rules_), QStringLiteral("【示例】免烫商务衬衫 长袖"));
    QCOMPARE(tablePath(ExtractCategoryId(loggedIn, rules_)),
             QStringLiteral("示例服饰/鞋包==>男装==>衬衫"));
    QVERIFY(IsSecurityCheckPage(get(item + QStringLiteral("600000000801"), true), markers));
    const QString passed = get(item + QStringLiteral("600000000801"), true, "limu_demo_check=1");
    QVERIFY(!IsSecurityCheckPage(passed, markers));
    QCOMPARE(tablePath(ExtractCategoryId(passed, rules_)),
             QStringLiteral("示例数码/电脑==>耳机/耳麦"));

    // The scripted page as sent holds no category id; its id is in the tables all the same.
    const QString scripted = get(item + QStringLiteral("600000000901"), true);
    QVERIFY(!IsSecurityCheckPage(scripted, markers));
    QVERIFY(ExtractCategoryId(scripted, rules_).isEmpty());
    QCOMPARE(ExtractTitle(scripted, rules_), QStringLiteral("【示例】桌面收纳盒 三格抽屉"));
    QCOMPARE(tablePath(QStringLiteral("9402")),
             QStringLiteral("示例家居/日用==>收纳/整理==>收纳盒"));
    const QString share =
        get(QStringLiteral("http://localhost:8931/demo/m.tb.cn/h.Demo101.htm"), true);
    // The site is served straight from DemoDir, so its scripts still name port 8931. The text is
    // compared with that port and not with port_.
    QVERIFY(share.contains(QStringLiteral("var url = '") + item + QStringLiteral("600000000101&")));
    QVERIFY(ExtractCategoryId(share, rules_).isEmpty());

    // No other page of the demo is taken for a blocked one.
    QDirIterator pages(DemoDir + QStringLiteral("/site"), {QStringLiteral("*.htm")}, QDir::Files,
                       QDirIterator::Subdirectories);
    int others = 0;
    while (pages.hasNext()) {
        const QString file = pages.next();
        if (file.endsWith(QLatin1String(".wall.htm")) || file.endsWith(QLatin1String(".check.htm")))
            continue;
        // These files are read from disk as UTF-8, without the server in between. The wall and
        // check pages are left out above because they must hold a marker.
        QVERIFY2(!IsSecurityCheckPage(ReadUtf8(file), markers), qPrintable(file));
        ++others;
    }
    // Without a lower bound the loop would also pass on an empty or moved folder, having looked at
    // nothing.
    QVERIFY(others >= 14);
}

void TestDemo::demoMarkersMarkOnlyTheSavedCheckPage_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("blocked");
    QTest::newRow("punish page 2021")
        << QStringLiteral(
               "fragments/taobao_punish_captcha_page_sycm_2021-09_fileid28061806350.excerpt.html")
        << true;
    // The rows follow the folder's content, so a newly saved page is covered without a change
    // here. If the folder is missing, the punish page's row is the only one left.
    const QDir saved(SharedDataFolder() + QStringLiteral("/pages"));
    const QStringList items = saved.entryList({QStringLiteral("*.html")}, QDir::Files);
    for (const QString& name : items)
        QTest::newRow(qPrintable(name)) << QStringLiteral("pages/") + name << false;
}

void TestDemo::demoMarkersMarkOnlyTheSavedCheckPage() {
    QFETCH(QString, file);
    QFETCH(bool, blocked);
    const QString path = SharedDataFolder() + QLatin1Char('/') + file;
    if (!QFile::exists(path))
        QSKIP("the saved pages are not there (LIMU_SHARED_DATA)");
    QCOMPARE(IsSecurityCheckPage(ReadUtf8(path), MoreBlockedPageMarkers(rules_)), blocked);
}

// No window opens here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestDemo)
#include "test_demo.moc"
