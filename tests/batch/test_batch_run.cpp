// The batch run as an operation of the core, without any window: items streamed in order
// through the callbacks, the item limit of the rules, and the stop asked between items.
#include "base/session.h"
#include "batch/run_batch.h"
#include "limu/config.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/shorten_waits.h"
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
    void cleanup();

    void itemsAreStreamedInOrderWithTheirReasons();
    void ruleLimitBoundsTheRun_data();
    void ruleLimitBoundsTheRun();
    void stopEndsTheRunAfterTheCurrentItem();
    void lookAlikeAddressOpensNoLoginWindow();

private:
    QStringList addresses(const QStringList& ids) const;
    QList<BatchItem> run(const QStringList& list, const std::function<bool()>& stop = {});

    std::unique_ptr<Session> session_;
    std::unique_ptr<DataServerFixture> data_;
    QList<qsizetype> started_;
    config::Values savedConfig_;
};

void TestBatchRun::init() {
    savedConfig_ = config::Active();
    session_ = std::make_unique<Session>();
    data_ = std::make_unique<DataServerFixture>();
    QVERIFY(data_->listen());
    session_->state.PrimaryServerBase = data_->base();
    session_->state.FallbackServerBase = data_->base();
    session_->state.LoginWindowOpenCount = 99; // hand-overs refused at once
    config::Active().ReportBase = data_->base();
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    data_->rules = RuleBody(FixtureRules(data_->server.url(QStringLiteral("/cat?id="))));
    data_->prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")}});
    data_->leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    for (int part = 1; part < table_format::LeafTablePartCount; ++part)
        data_->leafParts[part] = LeafPartText({});
    data_->server.route("/item.htm", [](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        if (id == QLatin1String("2"))
            return HttpResponse::gbk(QStringLiteral("<p>访问受限了</p>"));
        if (id == QLatin1String("3"))
            return HttpResponse::gbk(DesktopItemPage(QStringLiteral("999"), QStringLiteral("鞋")));
        return HttpResponse::gbk(DesktopItemPage(QStringLiteral("101"), QStringLiteral("裙") + id));
    });
    started_.clear();
}

void TestBatchRun::cleanup() {
    config::Active() = savedConfig_;
}

QStringList TestBatchRun::addresses(const QStringList& ids) const {
    QStringList list;
    for (const QString& id : ids)
        list << data_->server.url(QStringLiteral("/item.htm?id=") + id);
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
    RunBatch(*session_, list, callbacks);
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
    // The check with every way past it refused: the last fetch, which hands nothing over,
    // reads the check page itself; it is processed, and the reason says what stood there.
    QCOMPARE(items[1].categoryPath, QString());
    QCOMPARE(items[1].reason, PathReason::NeedsLogin);
    QVERIFY(items[2].pageRead);
    QCOMPARE(items[2].categoryPath, QString());
    QCOMPARE(items[2].reason, PathReason::NotInTables);
    QCOMPARE(items[3].title, QStringLiteral("裙4"));
    // Rules and the first two tables once for the run.
    QCOMPARE(data_->server.count("/plsplm/get_lm2.asp"), 1);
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
    data_->rules = RuleBody(rules);
    const QList<BatchItem> items =
        run(addresses({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")}));
    QCOMPARE(started_, QList<qsizetype>{processed});
    QCOMPARE(items.size(), processed);
    QCOMPARE(data_->server.count("/item.htm"), processed);
}

void TestBatchRun::stopEndsTheRunAfterTheCurrentItem() {
    int asked = 0;
    const QList<BatchItem> items =
        run(addresses({QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("5")}),
            [&asked] { return ++asked > 2; });
    QCOMPARE(items.size(), 2);
    QCOMPARE(data_->server.count("/item.htm"), 2);
}

void TestBatchRun::lookAlikeAddressOpensNoLoginWindow() {
    // A list address of another site that names the marketplace in its query passes as an item
    // address; its blank page must not bring up the login window, nor draw the user's cookies.
    config::Active().MarketDomain = savedConfig_.MarketDomain;
    session_->state.LoginWindowOpenCount = 1;
    FakeLoginWindow window(*session_);
    data_->server.route("/blank.htm", HttpResponse::gbk(QStringLiteral("   ")));
    const QString lookAlike = data_->server.url(QStringLiteral("/blank.htm?from=") +
                                                config::MarketDomain() + QStringLiteral("&id=5"));

    const QList<BatchItem> items = run({lookAlike});
    QCOMPARE(items.size(), 1);
    QVERIFY(!items.first().pageRead);
    QCOMPARE(window.shows, 0);
    // The fetch and its second try; no hand-over and no fetch with the cookies between.
    QCOMPARE(data_->server.count("/blank.htm"), 2);
}

QTEST_GUILESS_MAIN(TestBatchRun)
#include "test_batch_run.moc"
