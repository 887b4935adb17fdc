// The batch run as an operation of the core, without any window: items streamed in order
// through the callbacks, the item limit of the rules, and the stop asked between items.
#include "batch/run_batch.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/session_on_data_server.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"

#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

class TestBatchRun : public QObject {
    Q_OBJECT
private slots:
    void init();

    void itemsAreStreamedInOrderWithTheirReasons();
    void ruleLimitBoundsTheRun_data();
    void ruleLimitBoundsTheRun();
    void stopEndsTheRunAfterTheCurrentItem();
    void laterPartIsKeptOnlyOnceItIsATable();
    void lookAlikeAddressOpensNoLoginWindow();

private:
    QStringList addresses(const QStringList& ids) const;
    QList<BatchItem> run(const QStringList& list, const std::function<bool()>& stop = {});

    std::unique_ptr<SessionOnDataServer> bed_;
    QList<qsizetype> started_;
};

void TestBatchRun::init() {
    bed_.reset(); // the last test's first: it gives the configuration back
    bed_ = std::make_unique<SessionOnDataServer>();
    QVERIFY(bed_->listen());
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    ServeOneCategory(bed_->data);
    bed_->data.server.route("/item.htm", [](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        if (id == QLatin1String("2"))
            return HttpResponse::gbk(QStringLiteral("<p>访问受限了</p>"));
        if (id == QLatin1String("3"))
            return HttpResponse::gbk(DesktopItemPage(QStringLiteral("999"), QStringLiteral("鞋")));
        return HttpResponse::gbk(DesktopItemPage(QStringLiteral("101"), QStringLiteral("裙") + id));
    });
    started_.clear();
}

QStringList TestBatchRun::addresses(const QStringList& ids) const {
    QStringList list;
    for (const QString& id : ids)
        list << bed_->data.server.url(QStringLiteral("/item.htm?id=") + id);
    return list;
}

QList<BatchItem> TestBatchRun::run(const QStringList& list, const std::function<bool()>& stop) {
    QList<BatchItem> items;
    BatchCallbacks callbacks;
    callbacks.started = [this](qsizetype count) { started_ << count; };
    callbacks.itemStarting = [&items](qsizetype index) {
        QCOMPARE(index, items.size()); // one after the other, none left out
    };
    callbacks.itemDone = [&items](const BatchItem& item) { items << item; };
    callbacks.stopAsked = stop;
    RunBatch(bed_->session, list, callbacks);
    return items;
}

void TestBatchRun::itemsAreStreamedInOrderWithTheirReasons() {
    const QStringList list = addresses(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    const QList<BatchItem> items = run(list);

    QCOMPARE(started_, QList<qsizetype>{4});
    QCOMPARE(items.size(), 4);
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].index, i);
        QCOMPARE(items[i].address, list[i]);
    }
    QVERIFY(items[0].pageRead);
    QCOMPARE(items[0].title, QStringLiteral("裙1"));
    QCOMPARE(items[0].categoryPath, QStringLiteral("女装==>连衣裙"));
    QCOMPARE(items[0].reason, PathReason::Found);
    QCOMPARE(items[0].categoryId, QStringLiteral("101"));
    // The check with every way past it refused: the last fetch, which hands nothing over,
    // reads the check page itself; it is processed, and the reason says what stood there.
    QCOMPARE(items[1].categoryPath, QString());
    QCOMPARE(items[1].reason, PathReason::NeedsLogin);
    QCOMPARE(items[1].categoryId, QString());
    QVERIFY(items[2].pageRead);
    QCOMPARE(items[2].categoryPath, QString());
    QCOMPARE(items[2].reason, PathReason::NotInTables);
    QCOMPARE(items[2].categoryId, QStringLiteral("999")); // kept where no path came of it
    QCOMPARE(items[3].title, QStringLiteral("裙4"));
    // Rules and the first two tables once for the run.
    QCOMPARE(bed_->data.server.count("/plsplm/get_lm2.asp"), 1);
}

void TestBatchRun::ruleLimitBoundsTheRun_data() {
    QTest::addColumn<QString>("limit"); // slot 89
    QTest::addColumn<int>("processed");
    QTest::newRow("highest index 1") << QStringLiteral("1") << 2;
    QTest::newRow("below 0: none") << QStringLiteral("-1") << 0;
    QTest::newRow("no number: the whole list") << QStringLiteral("x") << 3;
    QTest::newRow("past the list") << QStringLiteral("99999999999999999999") << 3;
}

void TestBatchRun::ruleLimitBoundsTheRun() {
    QFETCH(QString, limit);
    QFETCH(int, processed);
    QMap<int, QString> rules = FixtureRules(QString());
    rules[89] = limit;
    bed_->data.rules = RuleBody(rules);
    const QList<BatchItem> items =
        run(addresses({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")}));
    QCOMPARE(started_, QList<qsizetype>{processed});
    QCOMPARE(items.size(), processed);
    QCOMPARE(bed_->data.server.count("/item.htm"), processed);
}

void TestBatchRun::stopEndsTheRunAfterTheCurrentItem() {
    int asked = 0;
    const QList<BatchItem> items =
        run(addresses({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")}),
            [&asked] { return ++asked > 2; });
    QCOMPARE(items.size(), 2);
    QCOMPARE(bed_->data.server.count("/item.htm"), 2);
}

void TestBatchRun::laterPartIsKeptOnlyOnceItIsATable() {
    // Part 2 comes without its marker (the server was busy): each item that needs it asks
    // again, of both servers. Part 3, a table, is asked for once.
    bed_->data.leafParts[1] = QStringLiteral("服务器忙");
    bed_->data.leafParts[2] =
        LeafPartText({{QStringLiteral("301"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    bed_->data.server.route("/item.htm", [](const HttpRequest& request) {
        return HttpResponse::gbk(
            DesktopItemPage(QStringLiteral("301"), request.queryValue(QStringLiteral("id"))));
    });
    const QList<BatchItem> items =
        run(addresses({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")}));
    QCOMPARE(items.size(), 3);
    for (const BatchItem& item : items)
        QCOMPARE(item.categoryPath, QStringLiteral("女装==>半身裙"));
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(2)), 3 * 2);
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(3)), 1);
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(4)), 0);
}

void TestBatchRun::lookAlikeAddressOpensNoLoginWindow() {
    // A list address of another site that names the marketplace in its query passes as an item
    // address; its blank page must not bring up the login window, nor draw the user's cookies.
    config::Active().MarketDomain = bed_->restoreConfig.saved.MarketDomain;
    bed_->session.state.LoginWindowOpenCount = 1;
    FakeLoginWindow window(bed_->session);
    bed_->data.server.route("/blank.htm", HttpResponse::gbk(QStringLiteral("   ")));
    const QString lookAlike = bed_->data.server.url(
        QStringLiteral("/blank.htm?from=") + config::MarketDomain() + QStringLiteral("&id=5"));

    const QList<BatchItem> items = run({lookAlike});
    QCOMPARE(items.size(), 1);
    QVERIFY(!items.first().pageRead);
    QCOMPARE(window.shows, 0);
    // The fetch and its second try; no hand-over and no fetch with the cookies between.
    QCOMPARE(bed_->data.server.count("/blank.htm"), 2);
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "test_batch_run.moc"
