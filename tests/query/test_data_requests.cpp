// The rule and table requests against two loopback data servers: which one is asked first,
// when the other is asked, and what each request looks like.
#include "base/session.h"
#include "query/data_server.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/shorten_waits.h"
#include "tests/support/test_http_server.h"

#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

Q_DECLARE_METATYPE(limu::CategoryTable)

namespace {
const QByteArray RulePath("/plsplm/get_lm2.asp");
}

class TestDataRequests : public QObject {
    Q_OBJECT
private slots:
    void init();

    void ruleRequestFallsBackOnTheMissingMarker_data();
    void ruleRequestFallsBackOnTheMissingMarker();
    void ruleRequestsCarryTheInstallationAndTheirTValues();

    void tableRequestFallsBackOnItsValidityMarker_data();
    void tableRequestFallsBackOnItsValidityMarker();

private:
    std::unique_ptr<Session> session_;
    std::unique_ptr<DataServerFixture> primary_;
    std::unique_ptr<DataServerFixture> fallback_;
};

void TestDataRequests::init() {
    session_ = std::make_unique<Session>();
    primary_ = std::make_unique<DataServerFixture>();
    fallback_ = std::make_unique<DataServerFixture>();
    QVERIFY(primary_->listen());
    QVERIFY(fallback_->listen());
    session_->state.PrimaryServerBase = primary_->base();
    session_->state.FallbackServerBase = fallback_->base();
    session_->state.InstallationId = QStringLiteral("0a1b2c");
}

void TestDataRequests::ruleRequestFallsBackOnTheMissingMarker_data() {
    QTest::addColumn<QString>("primaryBody");
    QTest::addColumn<bool>("primarySilent");
    QTest::addColumn<QString>("fallbackBody");
    QTest::addColumn<int>("primaryRequests");
    QTest::addColumn<int>("fallbackRequests");
    QTest::addColumn<QString>("slot3");

    const QString first = QStringLiteral("get_lm2#99#primary#3#");
    const QString second = QStringLiteral("get_lm2#99#fallback#3#");
    QTest::newRow("primary answers, fallback never asked")
        << first << false << second << 1 << 0 << QStringLiteral("primary");
    QTest::newRow("untrimmed body parsed, blanks kept in the value")
        << QStringLiteral("  \r\nx#3#get_lm2#99#\r\n  ") << false << second << 1 << 0
        << QStringLiteral("  \r\nx");
    QTest::newRow("primary pairs without the marker")
        << QStringLiteral("primary#3#") << false << second << 1 << 1 << QStringLiteral("fallback");
    QTest::newRow("primary blank")
        << QStringLiteral("   ") << false << second << 1 << 1 << QStringLiteral("fallback");
    QTest::newRow("marker in capitals is no marker")
        << QStringLiteral("GET_LM2#99#primary#3#") << false << second << 1 << 1
        << QStringLiteral("fallback");
    QTest::newRow("primary silent: its resend, then the fallback")
        << first << true << second << 2 << 1 << QStringLiteral("fallback");
    QTest::newRow("the fallback's body replaces the primary's")
        << QStringLiteral("primary#3#") << false << QStringLiteral("fallback#3#") << 1 << 1
        << QString();
    QTest::newRow("marker without any separator")
        << QStringLiteral("get_lm2") << false << second << 1 << 0 << QString();
}

void TestDataRequests::ruleRequestFallsBackOnTheMissingMarker() {
    QFETCH(QString, primaryBody);
    QFETCH(bool, primarySilent);
    QFETCH(QString, fallbackBody);
    QFETCH(int, primaryRequests);
    QFETCH(int, fallbackRequests);
    QFETCH(QString, slot3);

    if (primarySilent) {
        primary_->server.route(RulePath, HttpResponse::never());
        ShortenWaits(*session_, primary_->server, RulePath);
    }
    primary_->rules = primaryBody;
    fallback_->rules = fallbackBody;

    const RuleTable rules = FetchRuleTable(*session_);
    QCOMPARE(rules[3], slot3);
    QCOMPARE(primary_->server.count(RulePath), primaryRequests);
    QCOMPARE(fallback_->server.count(RulePath), fallbackRequests);
    // Nothing but the rule request reaches either server.
    QCOMPARE(primary_->server.total(), primaryRequests);
    QCOMPARE(fallback_->server.total(), fallbackRequests);
}

void TestDataRequests::ruleRequestsCarryTheInstallationAndTheirTValues() {
    primary_->rules = QStringLiteral("no rules here");
    fallback_->rules = QStringLiteral("get_lm2#99#");
    FetchRuleTable(*session_);
    QCOMPARE(primary_->server.requests(RulePath).value(0).target,
             QByteArray("/plsplm/get_lm2.asp?j=0a1b2c&t=388931"));
    QCOMPARE(fallback_->server.requests(RulePath).value(0).target,
             QByteArray("/plsplm/get_lm2.asp?j=0a1b2c&t=12423221"));

    // Other operations send their own forms through the same rule.
    primary_->server.clearLog();
    fallback_->server.clearLog();
    FetchRules(*session_, protocol::ReportRules);
    QCOMPARE(primary_->server.requests(RulePath).value(0).target,
             QByteArray("/plsplm/get_lm2.asp?na=&t=1243221"));
    QCOMPARE(fallback_->server.requests(RulePath).value(0).target,
             QByteArray("/plsplm/get_lm2.asp?t=1243221"));
}

void TestDataRequests::tableRequestFallsBackOnItsValidityMarker_data() {
    QTest::addColumn<CategoryTable>("table");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("fallbackQuery");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("otherMarker");

    const QByteArray leafQuery("t=12431221");
    const QString splm1 = QStringLiteral("splm1");
    const QString splm2 = QStringLiteral("splm2");
    QTest::newRow("prefix table") << CategoryTable::Prefix << QByteArray("/plsplm/tblm_f1.txt")
                                  << QByteArray("t=12143221") << splm1 << splm2;
    QTest::newRow("leaf part 1") << CategoryTable::Leaf1 << QByteArray("/plsplm/tblm_f2_1d.txt")
                                 << leafQuery << splm2 << splm1;
    QTest::newRow("leaf part 2") << CategoryTable::Leaf2 << QByteArray("/plsplm/tblm_f2_2d.txt")
                                 << leafQuery << splm2 << splm1;
    QTest::newRow("leaf part 3") << CategoryTable::Leaf3 << QByteArray("/plsplm/tblm_f2_3d.txt")
                                 << leafQuery << splm2 << splm1;
    QTest::newRow("leaf part 4") << CategoryTable::Leaf4 << QByteArray("/plsplm/tblm_f2_4d.txt")
                                 << leafQuery << splm2 << splm1;
}

void TestDataRequests::tableRequestFallsBackOnItsValidityMarker() {
    QFETCH(CategoryTable, table);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, fallbackQuery);
    QFETCH(QString, marker);
    QFETCH(QString, otherMarker);

    primary_->server.route(path, [&](const HttpRequest&) {
        return HttpResponse::gbk(QStringLiteral("表 primary ") + marker);
    });
    fallback_->server.route(
        path, [&](const HttpRequest&) { return HttpResponse::gbk(QStringLiteral("表 fallback")); });

    // The marker may stand anywhere; the primary's text is kept.
    QCOMPARE(FetchCategoryTable(*session_, table), QStringLiteral("表 primary ") + marker);
    QCOMPARE(primary_->server.requests(path).value(0).query, QByteArray("t=12413277"));
    QCOMPARE(fallback_->server.total(), 0);

    // The other table kind's marker does not count: the fallback's text replaces the primary's,
    // even though it lacks the marker as well.
    marker = otherMarker;
    QCOMPARE(FetchCategoryTable(*session_, table), QStringLiteral("表 fallback"));
    QCOMPARE(primary_->server.count(path), 2);
    QCOMPARE(fallback_->server.count(path), 1);
    QCOMPARE(fallback_->server.requests(path).value(0).query, fallbackQuery);
}

QTEST_GUILESS_MAIN(TestDataRequests)
#include "test_data_requests.moc"
