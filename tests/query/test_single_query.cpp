// The single query as an operation of the core, without any window: an address in, the result
// record out (title, path and why the path is missing); loopback servers stand in for the data
// server and the marketplace.
#include "query/category_lookup.h"
#include "query/query_category.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/session_on_data_server.h"
#include "tests/support/shorten_waits.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"

#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

Q_DECLARE_METATYPE(limu::PathReason)

namespace {

const QByteArray ReportPath("/errlm.asp");

} // namespace

class TestSingleQuery : public QObject {
    Q_OBJECT
private slots:
    void init();

    void resultCarriesTitlePathAndReason_data();
    void resultCarriesTitlePathAndReason();
    void pageThatCannotBeFetchedGivesNothingButItsReason_data();
    void pageThatCannotBeFetchedGivesNothingButItsReason();
    void addressIsFollowedThroughTheHiddenBrowserHook();

private:
    std::unique_ptr<SessionOnDataServer> bed_;
    std::unique_ptr<TestHttpServer> market_;
};

void TestSingleQuery::init() {
    bed_.reset(); // the last test's first: it gives the configuration back
    bed_ = std::make_unique<SessionOnDataServer>();
    market_ = std::make_unique<TestHttpServer>();
    QVERIFY(bed_->listen());
    QVERIFY(market_->listen());
    bed_->session.state.InstallationId = QStringLiteral("c0ffee");
    config::Active().ItemPageBase = market_->base();
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");

    bed_->data.rules = RuleBody(FixtureRules(market_->url(QStringLiteral("/cat?id="))));
    bed_->data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")}});
    bed_->data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    bed_->data.leafParts[1] =
        LeafPartText({{QStringLiteral("201"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    for (int part = 2; part < table_format::LeafTablePartCount; ++part)
        bed_->data.leafParts[part] = LeafPartText({});

    const QMap<QString, QString> itemPages = {
        {QStringLiteral("1"), DesktopItemPage(QStringLiteral("101"), QStringLiteral("连衣裙A"))},
        {QStringLiteral("2"), MallItemPage(QStringLiteral("201"), QStringLiteral("半身裙B"))},
        {QStringLiteral("3"), DesktopItemPage(QStringLiteral("999"), QStringLiteral("跑鞋"))},
        {QStringLiteral("4"), DesktopItemPage(QStringLiteral("998"), QStringLiteral("旧款"))},
        {QStringLiteral("5"), DesktopItemPage(QStringLiteral("997"), QStringLiteral("无类目"))},
        {QStringLiteral("6"), QStringLiteral("<html><title>没有类目号-淘宝网</title></html>")},
        {QStringLiteral("7"), QStringLiteral("<script>g_config = { cid : '101', }</script>")},
    };
    market_->route("/item.htm", [itemPages](const HttpRequest& request) {
        return HttpResponse::gbk(itemPages.value(request.queryValue(QStringLiteral("id"))));
    });
    market_->route("/mobile", HttpResponse::utf8(MobileItemPage(QStringLiteral("2"))));
    market_->route("/cat", [](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        if (id == QLatin1String("999"))
            return HttpResponse::utf8(CategoryPage(QStringLiteral("运动鞋>>跑步鞋")));
        if (id == QLatin1String("998"))
            return HttpResponse::utf8(CategoryPage(QStringLiteral("女装>>旧类目")) +
                                      QStringLiteral("类目已冻结"));
        return HttpResponse::utf8(QStringLiteral("<html><body>没有这个类目</body></html>"));
    });
}

void TestSingleQuery::resultCarriesTitlePathAndReason_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("categoryPath");
    QTest::addColumn<PathReason>("reason");
    QTest::addColumn<int>("reports");

    QTest::newRow("id in part 1") << QStringLiteral("/item.htm?id=1") << QStringLiteral("连衣裙A")
                                  << QStringLiteral("女装==>连衣裙") << PathReason::Found << 0;
    QTest::newRow("mobile address, id in part 2")
        << QStringLiteral("/mobile?from=//m.taobao.com/") << QStringLiteral("半身裙B")
        << QStringLiteral("女装==>半身裙") << PathReason::Found << 0;
    QTest::newRow("id in no table: the category page, reported")
        << QStringLiteral("/item.htm?id=3") << QStringLiteral("跑鞋")
        << QStringLiteral("运动鞋==>跑步鞋") << PathReason::Found << 1;
    QTest::newRow("frozen category") << QStringLiteral("/item.htm?id=4") << QStringLiteral("旧款")
                                     << FrozenCategoryText() << PathReason::Frozen << 1;
    QTest::newRow("no path anywhere")
        << QStringLiteral("/item.htm?id=5") << QStringLiteral("无类目") << QString()
        << PathReason::NotInTables << 1;
    QTest::newRow("no category id in the page")
        << QStringLiteral("/item.htm?id=6") << QStringLiteral("没有类目号") << QString()
        << PathReason::NoCategoryInPage << 1;
    QTest::newRow("no title") << QStringLiteral("/item.htm?id=7") << QString()
                              << QStringLiteral("女装==>连衣裙") << PathReason::Found << 0;
}

void TestSingleQuery::resultCarriesTitlePathAndReason() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, categoryPath);
    QFETCH(PathReason, reason);
    QFETCH(int, reports);

    const QueryResult result = QueryCategory(bed_->session, market_->url(path));

    QVERIFY(result.pageRead);
    QCOMPARE(result.title, title);
    QCOMPARE(result.path, categoryPath);
    QCOMPARE(result.reason, reason);
    QCOMPARE(bed_->data.server.count(ReportPath), reports);
}

void TestSingleQuery::pageThatCannotBeFetchedGivesNothingButItsReason_data() {
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("openCount");
    QTest::addColumn<PathReason>("reason");
    QTest::addColumn<int>("handOvers");
    QTest::newRow("never answers") << false << 1 << PathReason::PageNotOpened << 1;
    QTest::newRow("blocked, hand-over refused")
        << true << LoginOpenCountLimit << PathReason::NeedsLogin << 0;
    QTest::newRow("blocked, the user closed the window on a blocked page")
        << true << 1 << PathReason::NeedsLogin << 1;
}

void TestSingleQuery::pageThatCannotBeFetchedGivesNothingButItsReason() {
    QFETCH(bool, blocked);
    QFETCH(int, openCount);
    QFETCH(PathReason, reason);
    QFETCH(int, handOvers);
    FakeLoginWindow login(bed_->session);
    bed_->session.state.LoginWindowOpenCount = openCount;
    if (blocked) {
        market_->route("/item.htm", HttpResponse::gbk(QStringLiteral("<p>访问受限了</p>")));
        login.capturesNothing = true;
    } else {
        market_->route("/item.htm", HttpResponse::never());
        ShortenWaits(bed_->session, *market_, "/item.htm");
    }

    const QueryResult result =
        QueryCategory(bed_->session, market_->url(QStringLiteral("/item.htm?id=1")));

    QVERIFY(!result.pageRead);
    QCOMPARE(result.title, QString());
    QCOMPARE(result.path, QString());
    QCOMPARE(result.reason, reason);
    QVERIFY2(login.shows >= handOvers, qPrintable(QString::number(login.shows)));
    QCOMPARE(bed_->data.tableFetches(), 0);
    QCOMPARE(bed_->data.server.count(ReportPath), 0);
}

void TestSingleQuery::addressIsFollowedThroughTheHiddenBrowserHook() {
    market_->route("/s/abc", HttpResponse::gbk(QString()));
    QStringList followed;
    bed_->session.followInHiddenBrowser = [this, &followed](const QString& address) {
        followed << address;
        return market_->url(QStringLiteral("/item.htm?id=1"));
    };

    const QueryResult result = QueryCategory(bed_->session, market_->url(QStringLiteral("/s/abc")));

    QCOMPARE(followed, QStringList{market_->url(QStringLiteral("/s/abc"))});
    QCOMPARE(result.title, QStringLiteral("连衣裙A"));
    QCOMPARE(result.path, QStringLiteral("女装==>连衣裙"));
}

QTEST_GUILESS_MAIN(TestSingleQuery)
#include "test_single_query.moc"
