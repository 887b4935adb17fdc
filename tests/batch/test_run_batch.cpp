#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"
#include "tests/batch/python_read_back.h"
#include "tests/support/closed_port.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_windows.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace limu;
using namespace limu::test;

namespace {

const QString LimitMessage = QStringLiteral("最多导入商品网址200条，其余的不再导入");

const QStringList Header = {QStringLiteral("商品名称"), QStringLiteral("商品类目"),
                            QStringLiteral("商品网址"), QStringLiteral("备注"),
                            QStringLiteral("类目ID")};
const QStringList ListFilters = {QStringLiteral("商品网址文件(*.txt)"),
                                 QStringLiteral("商品网址文件(*.csv)")};
// The remarks of rows without a path.
const QString NotOpened = QStringLiteral("页面没有打开");
const QString NotInTables = QStringLiteral("类目表里没有");

// How the item server answers the requests for one item id.
struct ItemPlan {
    // Served GBK-encoded once the blank and check answers are used up. An id without a plan gets
    // an empty body.
    QString page;
    int blankAnswers = 0; // the first requests get only blanks
    int checkAnswers = 0; // the requests after those get today's slider check
    bool never = false;   // no request ever gets an answer
    // Runs for each request of the id, before the answer is chosen and even when no answer
    // follows. A test can so act while the item is still being fetched: move the clock, read the
    // progress or press stop.
    std::function<void()> onRequest;
};

// Title("1") is 宝贝1, so a title in a result row tells which item's page it was read from.
QString Title(const QString& id) {
    return QStringLiteral("宝贝") + id;
}
QString Title(const char* id) {
    return Title(QString::fromLatin1(id));
}

// The table's cells as a reader of the exported file sees them; xlsx cells are objects.
TableRows Cells(const QJsonObject& read, bool xlsx) {
    // toString() gives an empty string for a JSON value that is not a string, so a cell read back
    // as a number would come out empty and fail the comparison.
    TableRows rows;
    for (const QJsonValue& row : read.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << (xlsx ? cell.toObject().value(QLatin1String("v")).toString()
                           : cell.toString());
        rows << cells;
    }
    return rows;
}

// A row whose page gave a category id: the remark's cell (empty when there is a path), then
// the id.
QStringList WithId(QStringList row, const char* id) {
    while (row.size() < 4)
        row << QString();
    return row << QString::fromLatin1(id);
}

TableRows Padded(TableRows rows) {
    for (QStringList& row : rows)
        while (row.size() < Header.size())
            row << QString();
    return rows;
}

// Offers a drop of mime data to target, as a file manager's drag does: enters, then drops
// when the entry was accepted. Returns whether the drop was taken (as a copy).
bool Drop(QWidget* target, QMimeData* mime) {
    // The centre in the target's own coordinates, which is what drag events carry.
    const QPoint at(target->width() / 2, target->height() / 2);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the entry gets no drop in a real drag either, so the drop event is not
    // sent.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), offered, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drag offers moving as well as copying. Taking it as a move would tell the source it may
    // remove the user's file, so only a copy counts as taken.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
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
    void todaysCheckGoesThroughTheHandOverChain_data();
    void todaysCheckGoesThroughTheHandOverChain();
    void idMissingFromTheTablesIsReadFromTheCategoryPage_data();
    void idMissingFromTheTablesIsReadFromTheCategoryPage();
    void slot89BoundsTheItems_data();
    void slot89BoundsTheItems();
    void atMost200AddressesAreQueried_data();
    void atMost200AddressesAreQueried();
    void runStopsBeforeAnythingIsAsked_data();
    void runStopsBeforeAnythingIsAsked();
    void stopButtonEndsTheRunAfterTheCurrentItem();
    void everyReasonHasItsRemarkInTheTableAndTheExports();
    void droppedListFileRunsAsIfPicked_data();
    void droppedListFileRunsAsIfPicked();
    void dropOfAnythingElseIsRefused_data();
    void dropOfAnythingElseIsRefused();
    void pastedListAsksToRunAsABatch_data();
    void pastedListAsksToRunAsABatch();

private:
    QString item(const QString& id) const;
    QString item(const char* id) const { return item(QString::fromLatin1(id)); }
    QString writeList(const QString& name, const QStringList& lines);
    void setRules(const QMap<int, QString>& extra = {});
    void runBatch(const QString& path);
    TableRows shownRows() const;
    ResultsWindow* shownWindow() const;
    int itemRequests(const QString& id) const { return itemCounts_.value(id); }
    int itemRequestsInAll() const { return bed_->data.server.count("/item.htm"); }
    void endWaitsSoon();

    QTemporaryDir dir_;
    std::unique_ptr<WindowOnDataServer> bed_;
    QMap<QString, ItemPlan> items_;
    QMap<QString, int> itemCounts_;
    QMap<QString, QString> categoryPages_;
    MessageRecorder messages_;
    QStringList dialogFilters_;
};

void TestRunBatch::init() {
    QVERIFY(dir_.isValid());
    bed_ = std::make_unique<WindowOnDataServer>();
    QVERIFY(QTest::qWaitForWindowExposed(&bed_->window));
    QVERIFY(bed_->listen());
    bed_->session.state.InstallationId = QStringLiteral("abc123");
    // The item addresses live on the test server; the hand-over is refused unless a test
    // installs a login window of its own.
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");

    bed_->data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")},
                                              {QStringLiteral("2"), QStringLiteral("数码^")}});
    bed_->data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")},
                      {QStringLiteral("105"), QStringLiteral("9"), QStringLiteral("无主")}});
    bed_->data.leafParts[1] =
        LeafPartText({{QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("手机")}});
    bed_->data.leafParts[2] =
        LeafPartText({{QStringLiteral("301"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    bed_->data.leafParts[3] =
        LeafPartText({{QStringLiteral("401"), QStringLiteral("2"), QStringLiteral("相机")}}, false);
    setRules();

    items_.clear();
    itemCounts_.clear();
    categoryPages_.clear();
    bed_->data.server.route("/item.htm", [this](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        const int n = itemCounts_[id]++;
        const ItemPlan plan = items_.value(id);
        if (plan.onRequest)
            plan.onRequest();
        if (plan.never)
            return HttpResponse::never();
        if (n < plan.blankAnswers)
            return HttpResponse::gbk(QStringLiteral("   "));
        return HttpResponse::gbk(n < plan.blankAnswers + plan.checkAnswers ? SliderCheckPage()
                                                                           : plan.page);
    });
    bed_->data.server.route("/cat", [this](const HttpRequest& request) {
        return HttpResponse::utf8(categoryPages_.value(request.queryValue(QStringLiteral("id"))));
    });

    messages_.start();
    dialogFilters_.clear();
}

void TestRunBatch::cleanup() {
    messages_.stop();
    test::DeleteResultsWindows();
    bed_.reset();
}

QString TestRunBatch::item(const QString& id) const {
    return bed_->data.server.url(QStringLiteral("/item.htm?id=") + id);
}

QString TestRunBatch::writeList(const QString& name, const QStringList& lines) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the list file");
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    return path;
}

void TestRunBatch::setRules(const QMap<int, QString>& extra) {
    QMap<int, QString> rules = FixtureRules(bed_->data.server.url(QStringLiteral("/cat?id=")));
    rules.insert(extra);
    bed_->data.rules = RuleBody(rules);
}

// Presses "导入网址查询" and answers the file dialog with path, or cancels it when path is
// empty. Returns when the run has ended.
void TestRunBatch::runBatch(const QString& path) {
    QPointer<QTimer> timer = OnNextFileDialog(this, [this, path](QFileDialog* dialog) {
        dialogFilters_ = dialog->nameFilters();
        if (path.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    bed_->window.controls().Command2->click();
    delete timer; // when the dialog never came
}

// Returns null when no results window is visible. The window stays owned by the application;
// cleanup() deletes it.
ResultsWindow* TestRunBatch::shownWindow() const {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* candidate : windows)
        if (auto* results = qobject_cast<ResultsWindow*>(candidate);
            results && results->isVisible())
            return results;
    return nullptr;
}

// The rows of the results table the run showed, or nothing when it showed none.
TableRows TestRunBatch::shownRows() const {
    // An empty result means no table was shown, which differs from a table holding just the header
    // row. With several visible windows the rows are those of the last one found, and a warning is
    // printed.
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
    bed_->session.clock.setNow(bed_->session.clock.now().addSecs(3 * 60));
}

void TestRunBatch::rowsFollowTheItemsAndTablesAreReadOncePerRun() {
    const QStringList ids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                             QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    const QStringList categories = {
        QStringLiteral("101"), QStringLiteral("301"), QString(),
        QStringLiteral("201"), QStringLiteral("105"), QStringLiteral("401")};
    for (int i = 0; i < ids.size(); ++i)
        items_[ids[i]].page = DesktopItemPage(categories[i], Title(ids[i]));
    // Item 3's page never comes: its fetches run into their limits.
    items_[QStringLiteral("3")].never = true;
    items_[QStringLiteral("3")].onRequest = [this] { endWaitsSoon(); };

    QStringList lines;
    for (const QString& id : ids)
        lines << item(id);
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(dialogFilters_, ListFilters);
    const TableRows expected = {
        Header,
        WithId({Title(ids[0]), QStringLiteral("女装==>连衣裙"), item(ids[0])}, "101"),
        WithId({Title(ids[1]), QStringLiteral("女装==>半身裙"), item(ids[1])}, "301"), // part 3
        {QString(), QString(), QString(), NotOpened},                                  // no page
        WithId({Title(ids[3]), QStringLiteral("数码==>手机"), item(ids[3])}, "201"),   // part 2
        // Its PrefixKey is not in the PrefixTable; then the last record of part 4, never ended.
        WithId({Title(ids[4]), QString(), item(ids[4]), NotInTables}, "105"),
        WithId({Title(ids[5]), QString(), item(ids[5]), NotInTables}, "401"),
    };
    QCOMPARE(shownRows(), expected);

    // Once per run, however many items.
    QCOMPARE(bed_->data.server.count("/plsplm/get_lm2.asp"), 1);
    QCOMPARE(bed_->data.server.requests("/plsplm/get_lm2.asp").first().query,
             QByteArray("j=abc123&t=822434221"));
    QCOMPARE(bed_->data.server.count(DataServerFixture::tablePath(table_format::PrefixTableFile)),
             1);
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(1)), 1);
    // Each later part once, when the first item needs it, and kept for the rest of the run.
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(2)), 1);
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(3)), 1);
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(4)), 1);
    QCOMPARE(bed_->data.server.count("/cat"), 0);
    QCOMPARE(bed_->data.server.count("/errlm.asp"), 0);
    // Two plain fetches with a resend each, then the browser-like one.
    QCOMPARE(itemRequests(QStringLiteral("3")), 5);
    for (const QString& id : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("6")})
        QCOMPARE(itemRequests(id), 1);

    Ui::Form1& ui = bed_->window.controls();
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command8->isEnabled());
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(!ui.BatchProgress->isVisible());
    QVERIFY(!ui.BatchStop->isVisible());
    QCOMPARE(messages_.texts, QStringList{});
}

// Each blank answer uses up one way of getting the page. With two blanks the first fetch and the
// one after the hand-over fail, and the browser-like fetch gets the page: three requests, one
// hand-over. A third blank leaves nothing to try.
void TestRunBatch::itemPageComesThroughTheFallbacks_data() {
    QTest::addColumn<int>("blankAnswers");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("handOvers");
    // Whether item 1 gets its full row; otherwise its cells are empty but for the remark.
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
    bed_->session.state.LoginWindowOpenCount = 1;
    bed_->session.showLoginWindow = [this, &handedOver] {
        handedOver << bed_->session.state.LoginTargetAddress;
        bed_->session.state.CapturedPageHtml = DesktopItemPage(QStringLiteral("201"), Title("x"));
        bed_->session.state.LoginDoneMarker = QStringLiteral("ieok");
        return true;
    };
    items_[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    items_[QStringLiteral("1")].blankAnswers = blankAnswers;
    items_[QStringLiteral("2")].page = DesktopItemPage(QStringLiteral("201"), Title("2"));
    runBatch(writeList(QStringLiteral("list.txt"), {item("1"), item("2")}));

    QCOMPARE(itemRequests(QStringLiteral("1")), requests);
    QCOMPARE(handedOver, QStringList(handOvers, item("1")));
    const QList<HttpRequest> sent = bed_->data.server.requests("/item.htm");
    if (requests == 3)
        QCOMPARE(QString::fromUtf8(sent[2].header("Referer")), config::MarketHomePage());
    TableRows expected = {Header,
                          {QString(), QString(), QString(), NotOpened},
                          WithId({Title("2"), QStringLiteral("数码==>手机"), item("2")}, "201")};
    if (row)
        expected[1] = WithId({Title("1"), QStringLiteral("女装==>连衣裙"), item("1")}, "101");
    QCOMPARE(shownRows(), expected);
}

void TestRunBatch::todaysCheckGoesThroughTheHandOverChain_data() {
    QTest::addColumn<QString>("slot29");
    QTest::addColumn<int>("checkAnswers");
    QTest::addColumn<bool>("capturesTheItem"); // else the user closes the window on nothing
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("handOvers");
    QTest::addColumn<QStringList>("row");
    const QStringList found =
        WithId({Title("1"), QStringLiteral("女装==>连衣裙"), QString()}, "101");
    const QStringList check = {QStringLiteral("验证码拦截"), QString(), QString()};
    QTest::newRow("the window's page is the item's")
        << QStringLiteral("ext1") << 1 << true << 1 << 1 << found;
    QTest::newRow("check passed in the window, the item fetched again")
        << QStringLiteral("ext1") << 1 << false << 2 << 2 << found;
    QTest::newRow("the check stays: browser-like fetch, no rendered read")
        << QStringLiteral("ext1") << 99 << false << 3 << 3
        << check + QStringList{QStringLiteral("需要登录或验证")};
    QTest::newRow("no extensions: the check read as a page")
        << QString() << 1 << false << 1 << 0
        << check + QStringList{QStringLiteral("页面里没有类目")};
}

void TestRunBatch::todaysCheckGoesThroughTheHandOverChain() {
    QFETCH(QString, slot29);
    QFETCH(int, checkAnswers);
    QFETCH(bool, capturesTheItem);
    QFETCH(int, requests);
    QFETCH(int, handOvers);
    QFETCH(QStringList, row);
    setRules({{29, slot29},
              {31, QStringLiteral("rgv587_flag")},
              {35, QStringLiteral("1")},
              {36, QStringLiteral("reserved")}});
    QStringList handedOver;
    bed_->session.state.LoginWindowOpenCount = 1;
    const QString captured = DesktopItemPage(QStringLiteral("101"), Title("1"));
    bed_->session.showLoginWindow = [this, &handedOver, capturesTheItem, captured] {
        handedOver << bed_->session.state.LoginTargetAddress;
        bed_->session.state.CapturedPageHtml = capturesTheItem ? captured : QString();
        bed_->session.state.LoginDoneMarker = QStringLiteral("ieok");
        return true;
    };
    items_[QStringLiteral("1")].page = captured;
    items_[QStringLiteral("1")].checkAnswers = checkAnswers;
    items_[QStringLiteral("2")].page = DesktopItemPage(QStringLiteral("201"), Title("2"));
    runBatch(writeList(QStringLiteral("list.txt"), {item("1"), item("2")}));

    QCOMPARE(itemRequests(QStringLiteral("1")), requests);
    // A page without a category id also sends its (empty) id's category page to the window.
    QCOMPARE(handedOver.count(item("1")), handOvers);
    row[2] = item("1");
    QCOMPARE(shownRows(),
             (TableRows{Header, row,
                        WithId({Title("2"), QStringLiteral("数码==>手机"), item("2")}, "201")}));
}

// pageReads counts requests to /cat and reports those to /errlm.asp. An empty path means the row
// must carry the remark that the id is not in the tables.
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
    // The marker is there but holds no path: one read, no report. In the next row the marker
    // itself is missing, which costs a second read and one report.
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
        bed_->data.leafParts[0] = QStringLiteral("splm1 only");
    categoryPages_[QStringLiteral("999")] = page;
    items_[QStringLiteral("7")].page = DesktopItemPage(QStringLiteral("999"), Title("7"));
    runBatch(writeList(QStringLiteral("list.txt"), {item("7")}));

    const QStringList row =
        WithId({Title("7"), path, item("7"), path.isEmpty() ? NotInTables : QString()}, "999");
    QCOMPARE(shownRows(), (TableRows{Header, row}));
    QCOMPARE(bed_->data.server.count("/cat"), pageReads);
    QCOMPARE(bed_->data.server.count("/errlm.asp"), reports);
    if (reports)
        QCOMPARE(bed_->data.server.requests("/errlm.asp").first().query,
                 QByteArray("id=7&lmid=999&ws=s&f=1"));
    // Parts 2 to 4 only for a usable part 1; part 1 asked of both servers when unmarked.
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(4)), tablesUsable ? 1 : 0);
    QCOMPARE(bed_->data.server.count(DataServerFixture::leafPath(1)), tablesUsable ? 1 : 2);
}

// The slot is the zero-based index of the last item to query, so 4 gives five items and -1 none.
// Surrounding blanks are ignored. A number beyond the list, even one too large for 64 bits, gives
// all ten, as do an empty slot and 4.5.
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
    TableRows expected = {Header};
    for (int i = 0; i < 10; ++i) {
        const QString id = QString::number(i + 1);
        items_[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
        lines << item(id);
        if (i < processed)
            expected.append(WithId({Title(id), QStringLiteral("女装==>连衣裙"), item(id)}, "101"));
    }
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(shownRows(), expected);
    QCOMPARE(itemRequestsInAll(), processed);
    QCOMPARE(messages_.texts, QStringList{});
}

// 200 is the boundary: the message comes there as well, though every address is queried.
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
        items_[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
        lines << QString() << QStringLiteral("12345") << item(id);
    }
    runBatch(writeList(QStringLiteral("list.txt"), lines));

    QCOMPARE(messages_.texts, QStringList{LimitMessage});
    QCOMPARE(itemRequestsInAll(), 200);
    const TableRows rows = shownRows();
    QCOMPARE(rows.size(), 201);
    QCOMPARE(rows.last(),
             WithId({Title("200"), QStringLiteral("女装==>连衣裙"), item("200")}, "101"));
    QCOMPARE(bed_->window.controls().Label4->text(),
             QStringLiteral("共查询200个商品，正在查询第200个商品"));
}

// wentBusy tells how far the run got: a cancelled dialog or an unaccepted file name ends it before
// the busy text is set, a file that cannot be used ends it after.
void TestRunBatch::runStopsBeforeAnythingIsAsked_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("wentBusy");
    QTest::addColumn<QString>("message"); // "@" stands for the chosen path
    // The extension must be lower case. Such a file is turned down without a message.
    QTest::newRow("upper-case .TXT") << QStringLiteral("list.TXT") << false << QString();
    QTest::newRow("dialog cancelled") << QString() << false << QString();
    QTest::newRow("no acceptable address")
        << QStringLiteral("junk.txt") << true << QStringLiteral("文件中没有找到商品网址！");
#ifndef Q_OS_WIN // named pipes in the file system are POSIX's
    QTest::newRow("a named pipe named like a list")
        << QStringLiteral("pipe.txt") << true << QStringLiteral("“@”不是普通文件，无法导入。");
#endif
}

void TestRunBatch::runStopsBeforeAnythingIsAsked() {
    QFETCH(QString, name);
    QFETCH(bool, wentBusy);
    QFETCH(QString, message);
    items_[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    writeList(QStringLiteral("list.TXT"), {item("1")});
    writeList(QStringLiteral("junk.txt"), {QString(), QStringLiteral("12345"),
                                           QStringLiteral("https://www.example.com/x.htm")});
#ifndef Q_OS_WIN
    const QString pipe = dir_.filePath(QStringLiteral("pipe.txt"));
    QVERIFY(QFile::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
#endif
    Ui::Form1& ui = bed_->window.controls();
    const QString labelBefore = ui.Label4->text();

    runBatch(name.isEmpty() ? QString() : dir_.filePath(name));

    QCOMPARE(dialogFilters_, ListFilters);
    QCOMPARE(bed_->data.server.total(), 0);
    QCOMPARE(shownRows(), TableRows{});
    QCOMPARE(messages_.texts, message.isEmpty()
                                  ? QStringList{}
                                  : QStringList{message.replace(u'@', dir_.filePath(name))});
    // The busy text stays behind in the hidden panel once the window went busy.
    QCOMPARE(ui.Label4->text(), wentBusy ? QStringLiteral("正在查询......") : labelBefore);
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command8->isEnabled());
}

void TestRunBatch::stopButtonEndsTheRunAfterTheCurrentItem() {
    Ui::Form1& ui = bed_->window.controls();
    QString progressText;
    int progressValue = -1;
    int progressMaximum = -1;
    bool controlsShown = false;
    QStringList spoken; // what a screen reader reads of the busy panel meanwhile
    for (int i = 1; i <= 5; ++i) {
        const QString id = QString::number(i);
        items_[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
    }
    // The user presses the stop button while the second item's page is on its way.
    items_[QStringLiteral("2")].onRequest = [&] {
        progressText = ui.Label4->text();
        progressValue = ui.BatchProgress->value();
        progressMaximum = ui.BatchProgress->maximum();
        controlsShown =
            ui.BatchProgress->isVisible() && ui.BatchStop->isVisible() && ui.BatchStop->isEnabled();
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(ui.BatchProgress);
        spoken << QAccessible::queryAccessibleInterface(ui.Label4)->text(QAccessible::Name)
               << bar->text(QAccessible::Name)
               << bar->valueInterface()->currentValue().toString() + QLatin1Char('/') +
                      bar->valueInterface()->maximumValue().toString();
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
    QCOMPARE(spoken, (QStringList{QStringLiteral("共查询5个商品，正在查询第2个商品"),
                                  QStringLiteral("查询进度"), QStringLiteral("1/5")}));
    QCOMPARE(
        shownRows(),
        (TableRows{Header, WithId({Title("1"), QStringLiteral("女装==>连衣裙"), item("1")}, "101"),
                   WithId({Title("2"), QStringLiteral("女装==>连衣裙"), item("2")}, "101")}));
    QCOMPARE(itemRequestsInAll(), 2);
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(!ui.BatchStop->isVisible());
    QVERIFY(ui.Command2->isEnabled());

    // The next run starts with its stop button ready again.
    items_[QStringLiteral("2")].onRequest = [&] { controlsShown = ui.BatchStop->isEnabled(); };
    test::DeleteResultsWindows();
    runBatch(writeList(QStringLiteral("list.txt"), lines));
    QVERIFY(controlsShown);
    QCOMPARE(shownRows().size(), 6);
}

void TestRunBatch::everyReasonHasItsRemarkInTheTableAndTheExports() {
    items_[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    // No page: nobody listens where item 2 lives.
    const QString unopened =
        QStringLiteral("http://127.0.0.1:%1/item.htm?id=2").arg(test::ClosedPort());
    // The marketplace's check, every way past it refused: its page is all the fetches get.
    items_[QStringLiteral("3")].page = QStringLiteral("<p>访问受限了</p>");
    items_[QStringLiteral("4")].page =
        QStringLiteral("<html><title>") + Title("4") + QStringLiteral("-淘宝网</title></html>");
    items_[QStringLiteral("5")].page = DesktopItemPage(QStringLiteral("999"), Title("5"));
    runBatch(writeList(QStringLiteral("list.txt"),
                       {item("1"), unopened, item("3"), item("4"), item("5")}));

    const TableRows expected = {
        Header,
        WithId({Title("1"), QStringLiteral("女装==>连衣裙"), item("1")}, "101"),
        {QString(), QString(), QString(), QStringLiteral("页面没有打开")},
        {QString(), QString(), item("3"), QStringLiteral("需要登录或验证")},
        {Title("4"), QString(), item("4"), QStringLiteral("页面里没有类目")},
        WithId({Title("5"), QString(), item("5"), QStringLiteral("类目表里没有")}, "999"),
    };
    QCOMPARE(shownRows(), expected);

    ResultsWindow* results = shownWindow();
    const QString xlsx = dir_.filePath(QStringLiteral("reasons.xlsx"));
    const QString csv = dir_.filePath(QStringLiteral("reasons.csv"));
    QVERIFY(results->saveAsXlsx(xlsx));
    QVERIFY(results->saveAsCsv(csv));
    const ReadBack workbook = ReadXlsx(xlsx);
    if (workbook.readerMissing)
        QSKIP(qPrintable(workbook.problem));
    QVERIFY2(workbook.problem.isEmpty(), qPrintable(workbook.problem));
    QCOMPARE(Padded(Cells(workbook.result, true)), Padded(expected));
    const ReadBack text = ReadCsv(csv);
    QVERIFY2(text.problem.isEmpty(), qPrintable(text.problem));
    QCOMPARE(Cells(text.result, false), Padded(expected));
}

// The target is a widget's object name. A drop is tried on different parts of the window because
// the whole window should take it.
void TestRunBatch::droppedListFileRunsAsIfPicked_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::newRow(".txt on the result area")
        << QStringLiteral("list.txt") << QStringLiteral("Frame1");
    QTest::newRow(".csv on the side buttons")
        << QStringLiteral("list.csv") << QStringLiteral("Frame2");
    // The box would take the file's name as text; the list is the window's.
    QTest::newRow(".txt on the address box")
        << QStringLiteral("list.txt") << QStringLiteral("Text2");
}

void TestRunBatch::droppedListFileRunsAsIfPicked() {
    QFETCH(QString, name);
    QFETCH(QString, target);
    items_[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    items_[QStringLiteral("2")].page = DesktopItemPage(QStringLiteral("201"), Title("2"));
    const QString path = writeList(name, {item("1") + QStringLiteral(",") + item("2")});
    Ui::Form1& ui = bed_->window.controls();
    const QString boxText = ui.Text2->text();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    mime.setText(path);
    QVERIFY(Drop(bed_->window.findChild<QWidget*>(target), &mime));
    QTRY_COMPARE(
        shownRows(),
        (TableRows{Header, WithId({Title("1"), QStringLiteral("女装==>连衣裙"), item("1")}, "101"),
                   WithId({Title("2"), QStringLiteral("数码==>手机"), item("2")}, "201")}));
    QCOMPARE(ui.Text2->text(), boxText);
    QCOMPARE(dialogFilters_, QStringList{}); // no dialog asked for the file
    QVERIFY(ui.Command2->isEnabled() && !ui.Frame5->isVisible());
}

void TestRunBatch::dropOfAnythingElseIsRefused_data() {
    QTest::addColumn<QStringList>("names"); // files in the drag; empty: a web address
    QTest::addColumn<bool>("busy");
    QTest::newRow("upper-case .TXT") << QStringList{QStringLiteral("list.TXT")} << false;
    QTest::newRow("a document") << QStringList{QStringLiteral("list.doc")} << false;
    QTest::newRow("two lists at once")
        << QStringList{QStringLiteral("list.txt"), QStringLiteral("more.txt")} << false;
    QTest::newRow("a web address") << QStringList{} << false;
    QTest::newRow("a list while busy") << QStringList{QStringLiteral("list.txt")} << true;
}

void TestRunBatch::dropOfAnythingElseIsRefused() {
    QFETCH(QStringList, names);
    QFETCH(bool, busy);
    items_[QStringLiteral("1")].page = DesktopItemPage(QStringLiteral("101"), Title("1"));
    QList<QUrl> urls;
    for (const QString& name : names)
        urls << QUrl::fromLocalFile(writeList(name, {item("1")}));
    if (urls.isEmpty())
        urls << QUrl(item("1"));
    if (busy)
        bed_->window.SetBusy(QStringLiteral("正在查询......"));

    QMimeData mime;
    mime.setUrls(urls);
    QVERIFY(!Drop(bed_->window.controls().Frame1, &mime));
    QTest::qWait(20);
    QCOMPARE(bed_->data.server.total(), 0);
    QCOMPARE(shownRows(), TableRows{});
}

// With two or more addresses the user is asked first; a single one is pasted like any other text.
void TestRunBatch::pastedListAsksToRunAsABatch_data() {
    QTest::addColumn<int>("addresses"); // on the clipboard, with a junk line after each
    QTest::addColumn<MessageAnswer>("answer");
    QTest::addColumn<int>("rows"); // results rows; -1: no batch ran
    QTest::newRow("two, run") << 2 << MessageAnswer::Ok << 2;
    QTest::newRow("two, declined: pasted as text") << 2 << MessageAnswer::Cancel << -1;
    QTest::newRow("one: pasted as text, nothing asked") << 1 << MessageAnswer::Ok << -1;
    // Slot 89 lets the run take two; the import itself stops at 200 and says so.
    QTest::newRow("201: the first 200 taken") << 201 << MessageAnswer::Ok << 2;
}

void TestRunBatch::pastedListAsksToRunAsABatch() {
    QFETCH(int, addresses);
    QFETCH(MessageAnswer, answer);
    QFETCH(int, rows);
    setRules({{89, QStringLiteral("1")}});
    QStringList lines;
    for (int i = 1; i <= addresses; ++i) {
        const QString id = QString::number(i);
        items_[id].page = DesktopItemPage(QStringLiteral("101"), Title(id));
        lines << item(id) << QStringLiteral("12345");
    }
    const QString clip = lines.join(QLatin1Char('\n'));
    QApplication::clipboard()->setText(clip);
    messages_.answer = answer;
    Ui::Form1& ui = bed_->window.controls();
    QTest::mouseClick(ui.Text2, Qt::LeftButton); // empties the box
    QTest::keyClick(ui.Text2, Qt::Key_V, Qt::ControlModifier);

    const QString question =
        QStringLiteral("剪贴板里有%1个商品网址，要把它们作为一批导入查询吗？").arg(addresses);
    QStringList shown;
    if (addresses > 1)
        shown << question;
    if (addresses >= 200)
        shown << LimitMessage;
    QCOMPARE(messages_.texts, shown);
    if (rows < 0) {
        QCOMPARE(shownRows(), TableRows{});
        QCOMPARE(bed_->data.server.total(), 0);
        QVERIFY(ui.Text2->text().startsWith(item("1")));
        return;
    }
    TableRows expected = {Header};
    for (int i = 1; i <= rows; ++i)
        expected << WithId(
            {Title(QString::number(i)), QStringLiteral("女装==>连衣裙"), item(QString::number(i))},
            "101");
    QCOMPARE(shownRows(), expected);
    QCOMPARE(ui.Text2->text(), QString());
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
LIMU_WIDGETS_TEST_MAIN(TestRunBatch)

#include "test_run_batch.moc"
