// The wrong-category report as an operation of the core, without any window: which address is
// reported, the refusals, and the message the report ends with.
#include "report/submit_category_report.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/session_on_data_server.h"

#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

// Needed for the ReportKind column, whose values are kept as QVariant.
Q_DECLARE_METATYPE(limu::ReportKind)

class TestCategoryReport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, so server routes, request counts and answers start
    // fresh for each one.
    void init();

    void reportBoxHintMeansTheQueryAddress_data();
    void reportBoxHintMeansTheQueryAddress();
    void addressWithoutTtpIsRefusedFirst_data();
    void addressWithoutTtpIsRefusedFirst();
    void reportEndsWithItsMessage_data();
    void reportEndsWithItsMessage();

private:
    // Held by pointer so that init can destroy the old session and server before it builds new
    // ones.
    std::unique_ptr<SessionOnDataServer> bed_;
    // The bodies /errlm.asp returns, in order of the requests. A test fills it after init, and the
    // route reads it when a request arrives.
    QStringList reportAnswers_;
};

void TestCategoryReport::init() {
    bed_.reset(); // the last test's first: it gives the configuration back
    // Assignment alone would build the new object before destroying the old one, and the old one's
    // restoring of the configuration would then undo the new setup.
    bed_ = std::make_unique<SessionOnDataServer>();
    QVERIFY(bed_->listen());
    bed_->data.rules = RuleBody(FixtureRules(QString()));
    // Item 7 is the one with a page, in category 50010850. Any other id gets an empty body, which
    // the report treats as having no page.
    bed_->data.server.route("/item.htm", [](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        if (id == QLatin1String("7"))
            return HttpResponse::gbk(DesktopItemPage(QStringLiteral("50010850"), id));
        return HttpResponse::gbk(QString());
    });
    reportAnswers_.clear();
    // The count already includes the request being answered, so the first one reads index 0.
    // value() gives an empty string past the end of the list, which makes an empty list mean that
    // no request gets a usable answer.
    bed_->data.server.route("/errlm.asp", [this](const HttpRequest&) {
        return HttpResponse::gbk(reportAnswers_.value(bed_->data.server.count("/errlm.asp") - 1));
    });
}

// The hint counts wherever it stands in the box, so typing in front of it still selects the
// query's address. An empty box is not a hint and stays empty; it does not fall back to the query.
void TestCategoryReport::reportBoxHintMeansTheQueryAddress_data() {
    QTest::addColumn<QString>("reportBox");
    QTest::addColumn<QString>("reported"); // "query": the query box's text
    QTest::newRow("hint") << QStringLiteral("输入查询有误的网址") << QStringLiteral("query");
    QTest::newRow("hint after typing")
        << QStringLiteral("x输入查询有误的网址") << QStringLiteral("query");
    QTest::newRow("emptied by a click") << QString() << QString();
    QTest::newRow("an address") << QStringLiteral("http://a/?id=1")
                                << QStringLiteral("http://a/?id=1");
}

void TestCategoryReport::reportBoxHintMeansTheQueryAddress() {
    QFETCH(QString, reportBox);
    QFETCH(QString, reported);
    const QString query = QStringLiteral("query");
    QCOMPARE(ReportAddress(reportBox, query), reported);
}

// The test looks for ttp at the second to fourth characters. With a leading blank those are htt,
// so the address is refused, while Xttp passes because the first character is not examined.
void TestCategoryReport::addressWithoutTtpIsRefusedFirst_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("the query box's hint") << QStringLiteral("输入淘宝商品网址") << true;
    QTest::newRow("leading blank") << QStringLiteral(" http://a/?id=1") << true;
    QTest::newRow("http") << QStringLiteral("http://a/?id=1") << false;
    QTest::newRow("any first character") << QStringLiteral("Xttp://a/?id=1") << false;
}

void TestCategoryReport::addressWithoutTtpIsRefusedFirst() {
    QFETCH(QString, address);
    QFETCH(bool, refused);
    const AddressCheck check = CheckReportAddress(address);
    QCOMPARE(check.accepted, !refused);
    QCOMPARE(check.message, refused ? QStringLiteral("输入的商品网址！") : QString());
}

// The expected queries are compared as a whole list, so a row fixes how often the report is sent
// as well as what it carries. Two entries mean one retry, and an empty list means that no report
// leaves.
void TestCategoryReport::reportEndsWithItsMessage_data() {
    QTest::addColumn<QString>("address"); // "@" stands for the test server's base address
    QTest::addColumn<ReportKind>("kind");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("emptiesReportBox");
    QTest::addColumn<QStringList>("reportQueries");

    const QString sent = QStringLiteral("提交网址成功！");
    const QString notSent = QStringLiteral("没有提交成功，请再提交网址");
    const QString wrongAddress = QStringLiteral("输入的商品网址错误！");
    const QStringList taken = {QStringLiteral("已提交成功")};
    // lmid is the category read from the item page, and f is 2 for WrongCategory and 1 for
    // NoCategory.
    const QString kind2 = QStringLiteral("id=7&lmid=50010850&ws=s&f=2");
    QTest::newRow("taken at once") << QStringLiteral("@item.htm?id=7") << ReportKind::WrongCategory
                                   << taken << sent << false << QStringList{kind2};
    // A missing page does not stop the report: it goes out with an empty lmid and can still
    // succeed.
    QTest::newRow("no category: kind 1, no page: empty lmid")
        << QStringLiteral("@item.htm?id=8") << ReportKind::NoCategory << taken << sent << false
        << QStringList{QStringLiteral("id=8&lmid=&ws=s&f=1")};
    QTest::newRow("taken the second time")
        << QStringLiteral("@item.htm?id=7") << ReportKind::WrongCategory
        << QStringList{QStringLiteral("请稍后再试"), QStringLiteral("提交成功")} << sent << false
        << QStringList{kind2, kind2};
    // Both requests get an empty body, and there is no third attempt. The report box keeps its
    // text, unlike in the rows with a wrong address.
    QTest::newRow("refused twice")
        << QStringLiteral("@item.htm?id=7") << ReportKind::WrongCategory << QStringList{} << notSent
        << false << QStringList{kind2, kind2};
    // The server would accept a report here, so the wrong-address message and the empty query list
    // show that the id is tested before sending.
    QTest::newRow("no item id") << QStringLiteral("@item.htm") << ReportKind::WrongCategory << taken
                                << wrongAddress << true << QStringList{};
    QTest::newRow("item id 0") << QStringLiteral("@item.htm?id=0") << ReportKind::WrongCategory
                               << taken << wrongAddress << true << QStringList{};
    QTest::newRow("item id not a number")
        << QStringLiteral("@item.htm?id=7a") << ReportKind::WrongCategory << taken << wrongAddress
        << true << QStringList{};
}

void TestCategoryReport::reportEndsWithItsMessage() {
    QFETCH(QString, address);
    QFETCH(ReportKind, kind);
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    QFETCH(bool, emptiesReportBox);
    QFETCH(QStringList, reportQueries);
    reportAnswers_ = answers;
    address.replace(u'@', bed_->data.base());

    QVERIFY(CheckReportAddress(address).accepted);
    const ReportResult result = SubmitCategoryReport(bed_->session, address, kind);

    QCOMPARE(result.message, message);
    QCOMPARE(result.emptiesReportBox, emptiesReportBox);
    QStringList queries;
    const QList<HttpRequest> reports = bed_->data.server.requests("/errlm.asp");
    for (const HttpRequest& request : reports)
        queries << QString::fromUtf8(request.query);
    QCOMPARE(queries, reportQueries);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCategoryReport)
#include "test_category_report.moc"
