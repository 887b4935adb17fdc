#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <sys/stat.h>

using namespace limu;
using namespace limu::test;

namespace {

const QString kLimitMessage = QStringLiteral("最多导入商品网址200条，其余的不再导入");

const QStringList kHeader = {QStringLiteral("商品名称"), QStringLiteral("商品类目"),
                             QStringLiteral("商品网址")};

// How the item server answers the requests for one item id.
struct ItemPlan {
    QString page;
    int blankAnswers = 0; // the first requests get only blanks
    bool never = false;   // no request ever gets an answer
    std::function<void()> onRequest;
};

QString Title(const QString& id) {
    return QStringLiteral("宝贝") + id;
}
QString Title(const char* id) {
    return Title(QString::fromLatin1(id));
}

} // namespace

class TestRunBatch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowsFollowTheItemsAndTablesAreReadOncePerRun();
    void itemPageComesThroughTheFallbacks_data();
    void itemPageComesThroughTheFallbacks();
    void idMissingFromTheTablesIsReadFromTheCategoryPage_data();
    void idMissingFromTheTablesIsReadFromTheCategoryPage();
    void slot89BoundsTheItems_data();
    void slot89BoundsTheItems();
    void atMost200AddressesAreQueried_data();
    void atMost200AddressesAreQueried();
    void runStopsBeforeAnythingIsAsked_data();
    void runStopsBeforeAnythingIsAsked();
    void stopButtonEndsTheRunAfterTheCurrentItem();

private:
    QString item(const QString& id) const;
    QString item(const char* id) const { return item(QString::fromLatin1(id)); }
    QString writeList(const QString& name, const QStringList& lines);
    void setRules(const QMap<int, QString>& extra = {});
    void runBatch(const QString& path);
    TableRows shownRows() const;
    int itemRequests(const QString& id) const { return itemCounts.value(id); }
    int itemRequestsInAll() const { return bed->data.server.count("/item.htm"); }
    void endWaitsSoon();

    QTemporaryDir dir;
    std::unique_ptr<WindowOnDataServer> bed;
    QMap<QString, ItemPlan> items;
    QMap<QString, int> itemCounts;
    QMap<QString, QString> categoryPages;
    MessageRecorder messages;
    QStringList dialogFilters;
};

void TestRunBatch::init() {
    QVERIFY(dir.isValid());
    bed = std::make_unique<WindowOnDataServer>();
    QVERIFY(QTest::qWaitForWindowExposed(&bed->window));
    QVERIFY(bed->listen());
    bed->session.state.InstallationId = QStringLiteral("abc123");
    // The item addresses live on the test server; the hand-over is refused unless a test
    // installs a login window of its own.
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    config::Active().ReportBase = bed->data.base();
    bed->session.state.LoginWindowOpenCount = 99;

    bed->data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")},
                                             {QStringLiteral("2"), QStringLiteral("数码^")}});
    bed->data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")},
                      {QStringLiteral("105"), QStringLiteral("9"), QStringLiteral("无主")}});
    bed->data.leafParts[1] =
        LeafPartText({{QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("手机")}});
    bed->data.leafParts[2] =
        LeafPartText({{QStringLiteral("301"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    bed->data.leafParts[3] =
        LeafPartText({{QStringLiteral("401"), QStringLiteral("2"), QStringLiteral("相机")}}, false);
    setRules();

    items.clear();
    itemCounts.clear();
    categoryPages.clear();
    bed->data.server.route("/item.htm", [this](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        const int n = itemCounts[id]++;
        const ItemPlan plan = items.value(id);
        if (plan.onRequest)
            plan.onRequest();
        if (plan.never)
            return HttpResponse::never();
        return HttpResponse::gbk(n < plan.blankAnswers ? QStringLiteral("   ") : plan.page);
    });
    bed->data.server.route("/cat", [this](const HttpRequest& request) {
        return HttpResponse::utf8(categoryPages.value(request.queryValue(QStringLiteral("id"))));
    });

    messages.start();
    dialogFilters.clear();
}

void TestRunBatch::cleanup() {
    messages.stop();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* shown : windows)
        if (qobject_cast<ResultsWindow*>(shown))
            delete shown;
    bed.reset();
}

QString TestRunBatch::item(const QString& id) const {
    return bed->data.server.url(QStringLiteral("/item.htm?id=") + id);
}

QString TestRunBatch::writeList(const QString& name, const QStringList& lines) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the list file");
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return path;
}

void TestRunBatch::setRules(const QMap<int, QString>& extra) {
    QMap<int, QString> rules = FixtureRules(bed->data.server.url(QStringLiteral("/cat?id=")));
    rules.insert(extra);
    bed->data.rules = RuleBody(rules);
}

// Presses "导入网址查询" and answers the file dialog with path, or cancels it when path is
// empty. Returns when the run has ended.
void TestRunBatch::runBatch(const QString& path) {
    QPointer<QTimer> timer = OnNextFileDialog(this, [this, path](QFileDialog* dialog) {
        dialogFilters = dialog->nameFilters();
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    bed->window.controls().Command2->click();
    delete timer; // when the dialog never came
}

// The rows of the results table the run showed, or nothing when it showed none.
TableRows TestRunBatch::shownRows() const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    TableRows rows;
    int shown = 0;
    for (QWidget* candidate : windows) {
        auto* results = qobject_cast<ResultsWindow*>(candidate);
        if (results && results->isVisible()) {
            rows = results->rows();
            ++shown;
        }
    }
    if (shown > 1)
        qWarning("more than one results table shown");
    return rows;
}

// A page that never answers costs its fetches their whole limits. Each time its request
// arrives the clock is moved on by the longest of them (three minutes), so every wait on it
// ends then, once the server has counted the request.
void TestRunBatch::endWaitsSoon() {
    bed->session.clock.setNow(bed->session.clock.now().addSecs(3 * 60));
}

void TestRunBatch::rowsFollowTheItemsAndTablesAreReadOncePerRun() {
    const QStringList ids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                             QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    const QStringList categories = {
        QStringLiteral("101"), QStringLiteral("301"), QString(),
        QStringLiteral("201"), QStringLiteral("105"), QStringLiteral("401")};
    for (int i = 0; i < ids.size(); ++i)
        items[ids[i]].page = DesktopItemPage(categories[i], Title(ids[i]));
    // Item 3's page never comes: its fetches run into their limits.
    items[QStringLiteral("3")].never = true;
    items[QStringLiteral("3")].onRequest = [this] { endWaitsSoon(); };

    QStringList lines;
    for (const QString& id : ids)
        lines << item(id);
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(dialogFilters, QStringList{QStringLiteral("商品网址文件(*.txt)")});
    const TableRows expected = {
        kHeader,
        {Title(ids[0]), QStringLiteral("女装==>连衣裙"), item(ids[0])},
        {Title(ids[1]), QStringLiteral("女装==>半身裙"), item(ids[1])}, // from part 3
        {},                                                             // no page
        {Title(ids[3]), QStringLiteral("数码==>手机"), item(ids[3])},   // part 2 again
        {Title(ids[4]), QString(), item(ids[4])}, // its PrefixKey is not in the PrefixTable
        {Title(ids[5]), QString(), item(ids[5])}, // last record of part 4, never ended
    };
    QCOMPARE(shownRows(), expected);

    // Once per run, however many items.
    QCOMPARE(bed->data.server.count("/plsplm/get_lm2.asp"), 1);
    QCOMPARE(bed->data.server.requests("/plsplm/get_lm2.asp").first().query,
             QByteArray("j=abc123&t=822434221"));
    QCOMPARE(bed->data.server.count(DataServerFixture::TablePath(table_format::PrefixTableFile)),
             1);
    QCOMPARE(bed->data.server.count(DataServerFixture::LeafPath(1)), 1);
    // Per item, as far as each needs them.
    QCOMPARE(bed->data.server.count(DataServerFixture::LeafPath(2)), 3);
    QCOMPARE(bed->data.server.count(DataServerFixture::LeafPath(3)), 2);
    QCOMPARE(bed->data.server.count(DataServerFixture::LeafPath(4)), 1);
    QCOMPARE(bed->data.server.count("/cat"), 0);
    QCOMPARE(bed->data.server.count("/errlm.asp"), 0);
    // Two plain fetches with a resend each, then the browser-like one.
    QCOMPARE(itemRequests(QStringLiteral("3")), 5);
    for (const QString& id : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("6")})
        QCOMPARE(itemRequests(id), 1);

    Ui::Form1& ui = bed->window.controls();
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command8->isEnabled());
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(!ui.BatchProgress->isVisible());
    QVERIFY(!ui.BatchStop->isVisible());
    QCOMPARE(messages.texts, QStringList{});
}

void TestRunBatch::itemPageComesThroughTheFallbacks_data() {
    QTest::addColumn<int>("blankAnswers");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("handOvers");
    QTest::addColumn<bool>("row");
    QTest::newRow("first fetch") << 0 << 1 << 0 << true;
    QTest::newRow("fetch after the hand-over") << 1 << 2 << 1 << true;
    QTest::newRow("browser-like fetch") << 2 << 3 << 1 << true;
    QTest::newRow("none") << 3 << 3 << 1 << false;
}

void TestRunBatch::itemPageComesThroughTheFallbacks() {
    QFETCH(int, blankAnswers);
    QFETCH(int, requests);
    QFETCH(int, handOvers);
    QFETCH(bool, row);

    // A login window the user closes at once, leaving a page that is not the item's.
    QStringList handedOver;
    bed->session.state.LoginWindowOpenCount = 1;
    bed->session.showLoginWindow = [this, &handedOver] {
        handedOver << bed->session.state.LoginTargetAddress;
        bed->session.state.CapturedPageHtml = DesktopItemPage(QStringLiteral("201"), Title("x"));
        bed->session.state.LoginDoneMarker = QStringLiteral("ieok");
    };
    items[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    items[QStringLiteral("1")].blankAnswers = blankAnswers;
    items[QStringLiteral("2")].page = DesktopItemPage(QStringLiteral("201"), Title("2"));
    runBatch(writeList(QStringLiteral("list.txt"), {item("1"), item("2")}));

    QCOMPARE(itemRequests(QStringLiteral("1")), requests);
    QCOMPARE(handedOver, QStringList(handOvers, item("1")));
    const QList<HttpRequest> sent = bed->data.server.requests("/item.htm");
    if (requests == 3)
        QCOMPARE(QString::fromUtf8(sent[2].header("Referer")), config::MarketHomePage());
    TableRows expected = {kHeader, {}, {Title("2"), QStringLiteral("数码==>手机"), item("2")}};
    if (row)
        expected[1] = {Title("1"), QStringLiteral("女装==>连衣裙"), item("1")};
    QCOMPARE(shownRows(), expected);
}

void TestRunBatch::idMissingFromTheTablesIsReadFromTheCategoryPage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("tablesUsable");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pageReads");
    QTest::addColumn<int>("reports");

    QTest::newRow("path by slots 19 to 21") << CategoryPage(QStringLiteral("家居>>厨具")) << true
                                            << QStringLiteral("家居==>厨具") << 1 << 0;
    // Without slot 19 the user is asked to pass the check, and the page is read again.
    QTest::newRow("slot 23 without slot 19")
        << CategoryPage(QStringLiteral("家居>>灯具"), QStringLiteral("line")) << true
        << QStringLiteral("家居==>灯具") << 2 << 0;
    QTest::newRow("frozen mark not read")
        << CategoryPage(QStringLiteral("家居>>旧货")) + QStringLiteral("类目已冻结") << true
        << QStringLiteral("家居==>旧货") << 1 << 0;
    QTest::newRow("slot 19 with nothing to cut")
        << QStringLiteral("<div class=\"path\">") << true << QString() << 1 << 0;
    QTest::newRow("no path marker: reported")
        << QStringLiteral("<html>没有</html>") << true << QString() << 2 << 1;
    QTest::newRow("part 1 is no table: nothing read")
        << CategoryPage(QStringLiteral("家居>>厨具")) << false << QString() << 0 << 0;
}

void TestRunBatch::idMissingFromTheTablesIsReadFromTheCategoryPage() {
    QFETCH(QString, page);
    QFETCH(bool, tablesUsable);
    QFETCH(QString, path);
    QFETCH(int, pageReads);
    QFETCH(int, reports);

    if (!tablesUsable)
        bed->data.leafParts[0] = QStringLiteral("splm1 only");
    categoryPages[QStringLiteral("999")] = page;
    items[QStringLiteral("7")].page = DesktopItemPage(QStringLiteral("999"), Title("7"));
    runBatch(writeList(QStringLiteral("list.txt"), {item("7")}));

    QCOMPARE(shownRows(), (TableRows{kHeader, {Title("7"), path, item("7")}}));
    QCOMPARE(bed->data.server.count("/cat"), pageReads);
    QCOMPARE(bed->data.server.count("/errlm.asp"), reports);
    if (reports)
        QCOMPARE(bed->data.server.requests("/errlm.asp").first().query,
                 QByteArray("id=7&lmid=999&ws=s&f=1"));
    // Parts 2 to 4 only for a usable part 1; part 1 asked of both servers when unmarked.
    QCOMPARE(bed->data.server.count(DataServerFixture::LeafPath(4)), tablesUsable ? 1 : 0);
    QCOMPARE(bed->data.server.count(DataServerFixture::LeafPath(1)), tablesUsable ? 1 : 2);
}

void TestRunBatch::slot89BoundsTheItems_data() {
    QTest::addColumn<QString>("slot89");
    QTest::addColumn<int>("processed");
    QTest::newRow("4: items 0 to 4") << QStringLiteral("4") << 5;
    QTest::newRow("0: the first item") << QStringLiteral("0") << 1;
    QTest::newRow("-1: none") << QStringLiteral("-1") << 0;
    QTest::newRow("blanks around") << QStringLiteral(" 2 ") << 3;
    QTest::newRow("past the list") << QStringLiteral("99999999999999999999") << 10;
    QTest::newRow("empty: the whole list") << QString() << 10;
    QTest::newRow("no whole number: the whole list") << QStringLiteral("4.5") << 10;
}

void TestRunBatch::slot89BoundsTheItems() {
    QFETCH(QString, slot89);
    QFETCH(int, processed);
    setRules({{89, slot89}});
    QStringList lines;
    TableRows expected = {kHeader};
    for (int i = 0; i < 10; ++i) {
        const QString id = QString::number(i + 1);
        items[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
        lines << item(id);
        if (i < processed)
            expected.append({Title(id), QStringLiteral("女装==>连衣裙"), item(id)});
    }
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(shownRows(), expected);
    QCOMPARE(itemRequestsInAll(), processed);
    QCOMPARE(messages.texts, QStringList{});
}

void TestRunBatch::atMost200AddressesAreQueried_data() {
    QTest::addColumn<int>("acceptable");
    QTest::newRow("250") << 250;
    QTest::newRow("exactly 200") << 200;
}

void TestRunBatch::atMost200AddressesAreQueried() {
    QFETCH(int, acceptable);
    QStringList lines;
    for (int i = 1; i <= acceptable; ++i) {
        const QString id = QString::number(i);
        items[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
        lines << QString() << QStringLiteral("12345") << item(id);
    }
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(messages.texts, QStringList{kLimitMessage});
    QCOMPARE(itemRequestsInAll(), 200);
    const TableRows rows = shownRows();
    QCOMPARE(rows.size(), 201);
    QCOMPARE(rows.last(),
             (QStringList{Title("200"), QStringLiteral("女装==>连衣裙"), item("200")}));
    QCOMPARE(bed->window.controls().Label4->text(),
             QStringLiteral("共查询200个商品，正在查询第200个商品"));
}

void TestRunBatch::runStopsBeforeAnythingIsAsked_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wentBusy");
    QTest::addColumn<QString>("message"); // "@" stands for the chosen path
    QTest::newRow("upper-case .TXT") << QStringLiteral("list.TXT") << false << QString();
    QTest::newRow("dialog cancelled") << QString() << false << QString();
    QTest::newRow("no acceptable address")
        << QStringLiteral("junk.txt") << true << QStringLiteral("文件中没有找到商品网址！");
    QTest::newRow("a named pipe named like a list")
        << QStringLiteral("pipe.txt") << true << QStringLiteral("“@”不是普通文件，无法导入。");
}

void TestRunBatch::runStopsBeforeAnythingIsAsked() {
    QFETCH(QString, name);
    QFETCH(bool, wentBusy);
    QFETCH(QString, message);
    items[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    writeList(QStringLiteral("list.TXT"), {item("1")});
    writeList(QStringLiteral("junk.txt"), {QString(), QStringLiteral("12345"),
                                           QStringLiteral("https://www.example.com/x.htm")});
    const QString pipe = dir.filePath(QStringLiteral("pipe.txt"));
    QVERIFY(QFile::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    Ui::Form1& ui = bed->window.controls();
    const QString labelBefore = ui.Label4->text();

    runBatch(name.isEmpty() ? QString() : dir.filePath(name));

    QCOMPARE(dialogFilters.size(), 1);
    QCOMPARE(bed->data.server.total(), 0);
    QCOMPARE(shownRows(), TableRows{});
    QCOMPARE(messages.texts, message.isEmpty()
                                 ? QStringList{}
                                 : QStringList{message.replace(u'@', dir.filePath(name))});
    // The busy text stays behind in the hidden panel once the window went busy.
    QCOMPARE(ui.Label4->text(), wentBusy ? QStringLiteral("正在查询......") : labelBefore);
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command8->isEnabled());
}

void TestRunBatch::stopButtonEndsTheRunAfterTheCurrentItem() {
    Ui::Form1& ui = bed->window.controls();
    QString progressText;
    int progressValue = -1;
    int progressMaximum = -1;
    bool controlsShown = false;
    for (int i = 1; i <= 5; ++i) {
        const QString id = QString::number(i);
        items[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
    }
    // The user presses the stop button while the second item's page is on its way.
    items[QStringLiteral("2")].onRequest = [&] {
        progressText = ui.Label4->text();
        progressValue = ui.BatchProgress->value();
        progressMaximum = ui.BatchProgress->maximum();
        controlsShown =
            ui.BatchProgress->isVisible() && ui.BatchStop->isVisible() && ui.BatchStop->isEnabled();
        QTest::mouseClick(ui.BatchStop, Qt::LeftButton);
    };
    QStringList lines;
    for (int i = 1; i <= 5; ++i)
        lines << item(QString::number(i));
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(progressText, QStringLiteral("共查询5个商品，正在查询第2个商品"));
    QCOMPARE(progressValue, 1);
    QCOMPARE(progressMaximum, 5);
    QVERIFY(controlsShown);
    QCOMPARE(shownRows(), (TableRows{kHeader,
                                     {Title("1"), QStringLiteral("女装==>连衣裙"), item("1")},
                                     {Title("2"), QStringLiteral("女装==>连衣裙"), item("2")}}));
    QCOMPARE(itemRequestsInAll(), 2);
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(!ui.BatchStop->isVisible());
    QVERIFY(ui.Command2->isEnabled());

    // The next run starts with its stop button ready again.
    items[QStringLiteral("2")].onRequest = [&] { controlsShown = ui.BatchStop->isEnabled(); };
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* shown : windows)
        if (qobject_cast<ResultsWindow*>(shown))
            delete shown;
    runBatch(writeList(QStringLiteral("list.txt"), lines));
    QVERIFY(controlsShown);
    QCOMPARE(shownRows().size(), 6);
}

LIMU_WIDGETS_TEST_MAIN(TestRunBatch)

#include "test_run_batch.moc"
