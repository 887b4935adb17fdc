// Pages whose category id their scripts write after load, read as the main window's hidden
// browser renders them when the rules ask for it: in the single query, every batch item and the
// report.
#include "app/main_window.h"
#include "base/session.h"
#include "batch/run_batch.h"
#include "query/path_reason.h"
#include "query/query_category.h"
#include "report/submit_category_report.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QTest>
#include <QTimer>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

const QString Path = QStringLiteral("女装/女士精品==>连衣裙");
const QString Scripted = QStringLiteral("脚本商品");
const QString Rendered = QStringLiteral("渲染标题");

bool FromTheBrowser(const HttpRequest& request) {
    return request.header("User-Agent").contains("QtWebEngine");
}

} // namespace

class TestRenderedRead : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void singleQueryReadsWhatTheScriptsWrite_data();
    void singleQueryReadsWhatTheScriptsWrite();
    void scriptThatNeverWritesEndsAtFifteenSecondsOfTheClock();
    void everyBatchItemReadsWhatTheScriptsWrite();
    void reportReadsItsCategoryIdThroughTheRenderedRead();

private:
    QString item(const char* id) const {
        return bed_->data.server.url(QStringLiteral("/item.htm?id=") + QLatin1String(id));
    }
    void setRules(const QString& slot29, const QString& slot35);
    int loads(const QString& id, bool browser) const;
    // Once the hidden browser asks for the item page that is never written, the clock moves 15 s
    // on a moment later; the ticks count what the message loop ran meanwhile.
    void moveTheClockWhenTheBrowserWaits();

    std::unique_ptr<WindowOnDataServer> bed_;
    bool clockMoved_ = false;
    int ticks_ = 0;
    int ticksAtMove_ = 0;
};

void TestRenderedRead::init() {
    bed_ = std::make_unique<WindowOnDataServer>();
    QVERIFY(bed_->listen());
    bed_->data.prefixTable =
        PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装/女士精品^")}});
    bed_->data.leafParts[0] =
        LeafPartText({{QStringLiteral("50010850"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    for (int part = 1; part < table_format::LeafTablePartCount; ++part)
        bed_->data.leafParts[part] = LeafPartText({});
    const QMap<QString, QString> pages = {
        {QStringLiteral("1"),
         ScriptedItemPage(Scripted, QStringLiteral("50010850"), 1000, Rendered)},
        {QStringLiteral("2"),
         ScriptedItemPage(Scripted, QStringLiteral("50010850"), 1000, QStringLiteral(""))},
        {QStringLiteral("3"), ScriptedItemPage(Scripted, QStringLiteral("50010850"), -1)},
        {QStringLiteral("4"),
         DesktopItemPage(QStringLiteral("50010850"), QStringLiteral("普通商品"))},
    };
    bed_->data.server.route("/item.htm", [pages](const HttpRequest& request) {
        return HttpResponse::gbk(pages.value(request.queryValue(QStringLiteral("id"))));
    });
    clockMoved_ = false;
    ticks_ = 0;
    ticksAtMove_ = 0;
}

void TestRenderedRead::cleanup() {
    bed_.reset();
}

void TestRenderedRead::setRules(const QString& slot29, const QString& slot35) {
    QMap<int, QString> rules = FixtureRules(QString());
    rules.insert(29, slot29);
    rules.insert(35, slot35);
    bed_->data.rules = RuleBody(rules);
}

int TestRenderedRead::loads(const QString& id, bool browser) const {
    int count = 0;
    const QList<HttpRequest> requests = bed_->data.server.requests("/item.htm");
    for (const HttpRequest& request : requests) {
        if (request.queryValue(QStringLiteral("id")) == id && FromTheBrowser(request) == browser)
            ++count;
    }
    return count;
}

void TestRenderedRead::moveTheClockWhenTheBrowserWaits() {
    auto* ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, [this] { ++ticks_; });
    ticker->start(50);
    connect(&bed_->data.server, &TestHttpServer::requestReceived, this,
            [this](const HttpRequest& request) {
                if (!FromTheBrowser(request) ||
                    request.queryValue(QStringLiteral("id")) != QLatin1String("3"))
                    return;
                QTimer::singleShot(400, this, [this] {
                    clockMoved_ = true;
                    ticksAtMove_ = ticks_;
                    bed_->session.clock.setNow(bed_->session.clock.now().addSecs(15));
                });
            });
}

void TestRenderedRead::singleQueryReadsWhatTheScriptsWrite_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("slot29");
    QTest::addColumn<QString>("slot35");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("browserLoads");
    const QString ext1 = QStringLiteral("ext1");
    const QString on = QStringLiteral("1");
    QTest::newRow("id written 1 s after load, the title too")
        << QStringLiteral("1") << ext1 << on << Rendered << Path << 1;
    QTest::newRow("rendered page without a title: the fetched title stands")
        << QStringLiteral("2") << ext1 << on << Scripted << Path << 1;
    QTest::newRow("no slot 35: not found, as today")
        << QStringLiteral("1") << ext1 << QString() << Scripted << QString() << 0;
    QTest::newRow("slot 35 without ext1: not found, as today")
        << QStringLiteral("1") << QString() << on << Scripted << QString() << 0;
    QTest::newRow("id in the fetched page: no rendered read")
        << QStringLiteral("4") << ext1 << on << QStringLiteral("普通商品") << Path << 0;
}

void TestRenderedRead::singleQueryReadsWhatTheScriptsWrite() {
    QFETCH(QString, id);
    QFETCH(QString, slot29);
    QFETCH(QString, slot35);
    QFETCH(QString, title);
    QFETCH(QString, path);
    QFETCH(int, browserLoads);
    setRules(slot29, slot35);

    const QueryResult result =
        QueryCategory(bed_->session, bed_->data.server.url(QStringLiteral("/item.htm?id=") + id));

    QCOMPARE(result.title, title);
    QCOMPARE(result.path, path);
    QCOMPARE(result.reason, path.isEmpty() ? PathReason::NoCategoryInPage : PathReason::Found);
    QCOMPARE(loads(id, false), 1);
    QCOMPARE(loads(id, true), browserLoads);
    QCOMPARE(bed_->data.server.count("/plsplm/get_lm2.asp"), 1);
    if (!path.isEmpty())
        QCOMPARE(bed_->data.tableFetches(), 2);
}

void TestRenderedRead::scriptThatNeverWritesEndsAtFifteenSecondsOfTheClock() {
    setRules(QStringLiteral("ext1"), QStringLiteral("1"));
    moveTheClockWhenTheBrowserWaits();

    const QueryResult result = QueryCategory(bed_->session, item("3"));

    // The windows ran on while the read waited, and it ended with the clock's 15 s, not on some
    // real-time limit of its own.
    QVERIFY(clockMoved_);
    QVERIFY2(ticksAtMove_ >= 5, qPrintable(QString::number(ticksAtMove_)));
    QVERIFY2(ticks_ - ticksAtMove_ < 40, qPrintable(QString::number(ticks_ - ticksAtMove_)));
    QCOMPARE(result.title, Scripted);
    QCOMPARE(result.path, QString());
    QCOMPARE(result.reason, PathReason::NoCategoryInPage);
    QCOMPARE(loads(QStringLiteral("3"), true), 1);
}

void TestRenderedRead::everyBatchItemReadsWhatTheScriptsWrite() {
    setRules(QStringLiteral("ext1"), QStringLiteral("1"));
    moveTheClockWhenTheBrowserWaits();
    QList<BatchItem> done;
    BatchCallbacks callbacks;
    callbacks.itemDone = [&done](const BatchItem& item) { done.append(item); };

    RunBatch(bed_->session, {item("1"), item("3"), item("4")}, callbacks);

    QCOMPARE(done.size(), 3);
    QCOMPARE(QStringList({done[0].title, done[0].categoryPath}), QStringList({Rendered, Path}));
    // Its time ran out: the row it has today, the fetched title and no category.
    QVERIFY(done[1].pageRead && clockMoved_);
    QCOMPARE(QStringList({done[1].title, done[1].categoryPath}),
             QStringList({Scripted, QString()}));
    QCOMPARE(QStringList({done[2].title, done[2].categoryPath}),
             QStringList({QStringLiteral("普通商品"), Path}));
    QCOMPARE(loads(QStringLiteral("1"), true), 1);
    QCOMPARE(loads(QStringLiteral("4"), true), 0);
    QCOMPARE(bed_->data.server.count("/plsplm/get_lm2.asp"), 1);
}

void TestRenderedRead::reportReadsItsCategoryIdThroughTheRenderedRead() {
    setRules(QStringLiteral("ext1"), QStringLiteral("1"));
    const ReportResult result =
        SubmitCategoryReport(bed_->session, item("1"), ReportKind::WrongCategory);
    QCOMPARE(result.message, QStringLiteral("提交网址成功！"));
    QCOMPARE(bed_->data.server.requests("/errlm.asp").value(0).query,
             QByteArray("id=1&lmid=50010850&ws=s&f=2"));
    QCOMPARE(loads(QStringLiteral("1"), true), 1);
}

LIMU_BROWSER_TEST_MAIN(TestRenderedRead)
#include "test_rendered_read.moc"
