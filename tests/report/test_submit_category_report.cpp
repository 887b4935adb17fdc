#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

const QString Text1Hint = QStringLiteral("输入查询有误的网址");
const QString Sent = QStringLiteral("提交网址成功！");
const QString NotSent = QStringLiteral("没有提交成功，请再提交网址");
const QString NoAddress = QStringLiteral("输入的商品网址！");
const QString WrongAddress = QStringLiteral("输入的商品网址错误！");

// Keeps the order of arrival and any repeats, so a comparison also fixes how often something was
// asked for.
QStringList Queries(const QList<HttpRequest>& requests) {
    QStringList queries;
    for (const HttpRequest& request : requests)
        queries << QString::fromUtf8(request.query);
    return queries;
}

} // namespace

class TestSubmitCategoryReport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reportCarriesTheItemAndItsCurrentCategory_data();
    void reportCarriesTheItemAndItsCurrentCategory();
    void refusedAddressSendsNothing_data();
    void refusedAddressSendsNothing();

private:
    QString withBase(QString text) const { return text.replace(u'@', bed_->data.base()); }
    // Null leaves Text1 showing its hint; anything else is typed into it after a click.
    void fillText1(const QString& text);

    std::unique_ptr<WindowOnDataServer> bed_;
    QStringList reportAnswers_;
    bool primaryRulesUsable_ = true;
    bool busyWhileSending_ = false;
    MessageRecorder messages_;
};

void TestSubmitCategoryReport::init() {
    bed_ = std::make_unique<WindowOnDataServer>();
    QVERIFY(QTest::qWaitForWindowExposed(&bed_->window));
    QVERIFY(bed_->listen());

    const QString rules = RuleBody(FixtureRules(bed_->data.server.url(QStringLiteral("/cat?id="))));
    primaryRulesUsable_ = true;
    bed_->data.server.route("/plsplm/get_lm2.asp", [this, rules](const HttpRequest& request) {
        const bool primary = request.query.startsWith("na=");
        return HttpResponse::gbk(primary && !primaryRulesUsable_ ? QStringLiteral("busy") : rules);
    });
    bed_->data.server.route("/item.htm", [](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        if (id == QLatin1String("7"))
            return HttpResponse::gbk(DesktopItemPage(QStringLiteral("50010850"), id));
        if (id == QLatin1String("8"))
            return HttpResponse::gbk(MallItemPage(QStringLiteral("121"), id));
        return HttpResponse::gbk(QStringLiteral("   "));
    });
    // Only the browser is sent on to the item page; a plain fetch gets nothing.
    bed_->data.server.route("/short", [](const HttpRequest& request) {
        if (request.header("User-Agent").contains("QtWebEngine"))
            return HttpResponse::redirect("/item.htm?id=7");
        return HttpResponse::gbk(QString());
    });
    reportAnswers_.clear();
    busyWhileSending_ = false;
    bed_->data.server.route("/errlm.asp", [this](const HttpRequest&) {
        busyWhileSending_ = !bed_->window.controls().Command8->isEnabled() &&
                            bed_->window.controls().Frame5->isVisible();
        const int n = bed_->data.server.count("/errlm.asp") - 1;
        return HttpResponse::gbk(reportAnswers_.value(n));
    });

    messages_.start();
}

void TestSubmitCategoryReport::cleanup() {
    messages_.stop();
    bed_.reset();
}

void TestSubmitCategoryReport::fillText1(const QString& text) {
    if (text.isNull())
        return;
    QLineEdit* text1 = bed_->window.controls().Text1;
    QTest::mouseClick(text1, Qt::LeftButton);
    text1->insert(text);
}

void TestSubmitCategoryReport::reportCarriesTheItemAndItsCurrentCategory_data() {
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<bool>("noCategory");
    QTest::addColumn<bool>("rulesFromPrimary");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("ruleQueries");
    QTest::addColumn<QStringList>("reportQueries");
    QTest::addColumn<bool>("browserAsked");

    // "@" stands for the test server's base address.
    const QStringList primaryRules = {QStringLiteral("na=&t=1243221")};
    const QStringList taken = {QStringLiteral("已提交成功")};
    const QStringList kind2 = {QStringLiteral("id=7&lmid=50010850&ws=s&f=2")};
    QTest::newRow("Text1 showing its hint: the query's address")
        << QString() << QStringLiteral("@item.htm?id=7") << false << true << taken << Sent
        << primaryRules << kind2 << false;
    QTest::newRow("hint still in Text1 after typing")
        << QStringLiteral("x") + Text1Hint << QStringLiteral("@item.htm?id=7") << false << true
        << taken << Sent << primaryRules << kind2 << false;
    QTest::newRow("Text1's address, no category: kind 1")
        << QStringLiteral("@item.htm?id=8") << QStringLiteral("输入淘宝商品网址") << true << true
        << taken << Sent << primaryRules << QStringList{QStringLiteral("id=8&lmid=121&ws=s&f=1")}
        << false;
    QTest::newRow("any first character before ttp")
        << QStringLiteral("Xttp://127.0.0.1/item.htm?id=12") << QString() << false << true << taken
        << Sent << QStringList{} << QStringList{QStringLiteral("id=12&lmid=&ws=s&f=2")} << false;
    QTest::newRow("rules from the fallback")
        << QStringLiteral("@item.htm?id=7") << QString() << false << false << taken << Sent
        << QStringList{QStringLiteral("na=&t=1243221"), QStringLiteral("t=1243221")} << kind2
        << false;
    QTest::newRow("first answer refused, second taken")
        << QStringLiteral("@item.htm?id=7") << QString() << false << true
        << QStringList{QStringLiteral("请稍后再试"), QStringLiteral("提交成功")} << Sent
        << primaryRules << kind2 + kind2 << false;
    QTest::newRow("refused twice") << QStringLiteral("@item.htm?id=7") << QString() << false << true
                                   << QStringList{QStringLiteral("失败"), QStringLiteral("失败")}
                                   << NotSent << primaryRules << kind2 + kind2 << false;
    QTest::newRow("no answer twice")
        << QStringLiteral("@item.htm?id=7") << QString() << false << true << QStringList{}
        << NotSent << primaryRules << kind2 + kind2 << false;
    // Neither a plain fetch nor the browser's address gives a page: sent without lmid.
    QTest::newRow("no page: empty lmid, no rules")
        << QStringLiteral("@item.htm?id=11") << QString() << false << true << taken << Sent
        << QStringList{} << QStringList{QStringLiteral("id=11&lmid=&ws=s&f=2")} << true;
    QTest::newRow("page at the address the browser ends on")
        << QStringLiteral("@short?id=9") << QString() << false << true << taken << Sent
        << primaryRules << QStringList{QStringLiteral("id=9&lmid=50010850&ws=s&f=2")} << true;
    // The id sent is the number that was tested: without the blanks around it.
    QTest::newRow("blanks around the id")
        << QStringLiteral("@item.htm?id= 11 ") << QString() << false << true << taken << Sent
        << QStringList{} << QStringList{QStringLiteral("id=11&lmid=&ws=s&f=2")} << true;
    QTest::newRow("address with a trailing blank sends the trimmed id")
        << QStringLiteral("@item.htm?id=7 ") << QString() << false << true << taken << Sent
        << primaryRules << kind2 << false;
}

void TestSubmitCategoryReport::reportCarriesTheItemAndItsCurrentCategory() {
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(bool, noCategory);
    QFETCH(bool, rulesFromPrimary);
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    QFETCH(QStringList, ruleQueries);
    QFETCH(QStringList, reportQueries);
    QFETCH(bool, browserAsked);

    Ui::Form1& ui = bed_->window.controls();
    ui.Text2->setText(withBase(text2));
    fillText1(text1.isNull() ? text1 : withBase(text1));
    const QString text1Before = ui.Text1->text();
    (noCategory ? ui.Option1 : ui.Option2)->setChecked(true);
    primaryRulesUsable_ = rulesFromPrimary;
    reportAnswers_ = answers;

    QTest::mouseClick(ui.Command8, Qt::LeftButton);

    QCOMPARE(messages_.texts, QStringList{message});
    QCOMPARE(Queries(bed_->data.server.requests("/plsplm/get_lm2.asp")), ruleQueries);
    QCOMPARE(Queries(bed_->data.server.requests("/errlm.asp")), reportQueries);
    QVERIFY(busyWhileSending_);
    const QList<HttpRequest> requests = bed_->data.server.requests();
    QCOMPARE(std::any_of(requests.begin(), requests.end(),
                         [](const HttpRequest& request) {
                             return request.header("User-Agent").contains("QtWebEngine");
                         }),
             browserAsked);
    QCOMPARE(ui.Text1->text(), text1Before);
    QCOMPARE(ui.Label4->text(), QStringLiteral("正在提交......"));
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(ui.Command8->isEnabled());
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command2->isEnabled());
}

void TestSubmitCategoryReport::refusedAddressSendsNothing_data() {
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("message");

    QTest::newRow("Text2 showing its own hint")
        << QString() << QStringLiteral("输入淘宝商品网址") << NoAddress;
    QTest::newRow("Text1 emptied by a click")
        << QStringLiteral("") << QStringLiteral("@item.htm?id=7") << NoAddress;
    QTest::newRow("no ttp at positions 2 to 4")
        << QStringLiteral("ttp://127.0.0.1/item.htm?id=7") << QString() << NoAddress;
    QTest::newRow("short text") << QStringLiteral("htt") << QString() << NoAddress;
    QTest::newRow("item.htm without an id")
        << QStringLiteral("https://item.taobao.com/item.htm?spm=1") << QString() << WrongAddress;
    QTest::newRow("id 0") << QStringLiteral("@item.htm?id=0") << QString() << WrongAddress;
    QTest::newRow("id 000") << QStringLiteral("@item.htm?id=000") << QString() << WrongAddress;
    QTest::newRow("empty id") << QStringLiteral("@item.htm?id=") << QString() << WrongAddress;
    QTest::newRow("id of blanks") << QStringLiteral("@item.htm?id=  ") << QString() << WrongAddress;
    QTest::newRow("id with letters")
        << QStringLiteral("@item.htm?id=12a&x=1") << QString() << WrongAddress;
    QTest::newRow("exponent") << QStringLiteral("@item.htm?id=1e5") << QString() << WrongAddress;
    QTest::newRow("hex") << QStringLiteral("@item.htm?id=0x1F") << QString() << WrongAddress;
    QTest::newRow("signed") << QStringLiteral("@item.htm?id=+12") << QString() << WrongAddress;
    QTest::newRow("decimal point")
        << QStringLiteral("@item.htm?id=1.5") << QString() << WrongAddress;
    QTest::newRow("full-width digits")
        << QStringLiteral("@item.htm?id=１２") << QString() << WrongAddress;
    QTest::newRow("id key of another")
        << QStringLiteral("@item.htm?pvid=ab&id=7") << QString() << WrongAddress;
}

void TestSubmitCategoryReport::refusedAddressSendsNothing() {
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QString, message);

    Ui::Form1& ui = bed_->window.controls();
    ui.Text2->setText(withBase(text2));
    fillText1(text1.isNull() ? text1 : withBase(text1));
    const QString labelBefore = ui.Label4->text();
    ui.Command7->setFocus();

    QTest::mouseClick(ui.Command8, Qt::LeftButton);

    QCOMPARE(messages_.texts, QStringList{message});
    QCOMPARE(bed_->data.server.total(), 0);
    QCOMPARE(ui.Text1->text(), QString());
    QCOMPARE(bed_->window.focusWidget(), ui.Text1);
    // Only an address that passed the first test made the window busy.
    QCOMPARE(ui.Label4->text(),
             message == NoAddress ? labelBefore : QStringLiteral("正在提交......"));
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(ui.Command8->isEnabled());
}

LIMU_BROWSER_TEST_MAIN(TestSubmitCategoryReport)

#include "test_submit_category_report.moc"
