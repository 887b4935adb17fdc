// The 查找类目 window through its widgets, its tables from a loopback data server.
#include "app/application_attributes.h"
#include "app/find_category_window.h"
#include "app/marked_text_delegate.h"
#include "query/data_server.h"
#include "tests/support/context_menu.h"
#include "tests/support/fresh_home.h"
#include "tests/support/message_recorder.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QClipboard>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

void ServeTree(DataServerFixture& data) {
    data.prefixTable = PrefixTableText({
        {QStringLiteral("1"), QStringLiteral("女装/女士精品^")},
        {QStringLiteral("2"), QStringLiteral("童装/婴儿装/亲子装^裙子^")},
        {QStringLiteral("3"), QStringLiteral("淘小铺^女装/女士精品^")},
        {QStringLiteral("4"), QStringLiteral("3C数码配件^MP3/MP4配件^")},
    });
    data.leafParts[0] = LeafPartText({
        {QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")},
        {QStringLiteral("102"), QStringLiteral("1"), QStringLiteral("半身裙")},
    });
    data.leafParts[1] = LeafPartText({
        {QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("连衣裙")},
        {QStringLiteral("301"), QStringLiteral("3"), QStringLiteral("连衣裙")},
    });
    data.leafParts[2] = LeafPartText({
        {QStringLiteral("12"), QStringLiteral("4"), QStringLiteral("iPod耳机")},
    });
    data.leafParts[3] = LeafPartText({});
}

QStringList Column(QTreeWidget* list, int column) {
    QStringList texts;
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        texts.append(list->topLevelItem(row)->text(column));
    return texts;
}

// Typed key by key, as a user would; any character, not only Latin-1 ones.
void TypeInto(QWidget* box, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QPoint RowCentre(QTreeWidget* list, int row) {
    return list->visualItemRect(list->topLevelItem(row)).center();
}

const char* const ChildVariable = "LIMU_FIND_DISK_CHILD";

// The child: the main window on a data server, 查找类目 opened from its menu, a search, a
// suggestion and a copy, then the program's end. 0 when all of it worked.
int UseTheWindowAndEnd() {
    WindowOnDataServer bed;
    if (!bed.listen())
        return 10;
    ServeTree(bed.data);
    const QList<QAction*> actions = bed.window.actions();
    const auto find = std::find_if(actions.cbegin(), actions.cend(), [](QAction* action) {
        return action->text() == QStringLiteral("查找类目");
    });
    if (find == actions.cend())
        return 11;
    (*find)->trigger();
    auto* window = bed.window.findChild<FindCategoryWindow*>();
    if (!window)
        return 12;
    int result = 13;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window->hasIndex())
            return;
        if (window->searchBox()->text().isEmpty()) {
            window->searchBox()->setText(QStringLiteral("连衣裙"));
            window->titleBox()->setText(QStringLiteral("真丝连衣裙"));
            return;
        }
        if (window->matchList()->topLevelItemCount() != 3 ||
            window->suggestionList()->topLevelItemCount() == 0)
            return;
        poll.stop();
        window->matchList()->setCurrentItem(window->matchList()->topLevelItem(0));
        QTest::keyClick(window->matchList(), Qt::Key_Return);
        result =
            QApplication::clipboard()->text() == QStringLiteral("女装/女士精品==>连衣裙") ? 0 : 14;
        bed.window.close(); // the last window: the program ends
    });
    poll.start(20);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(15); });
    const int code = QApplication::exec();
    return code != 0 ? code : result;
}

} // namespace

class TestFindCategoryWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensFromTheBackgroundMenuAndCtrlFReadingTheTablesOnce();
    void typingListsTheMatchesMarkedOncePaused();
    void rowsCopyPathIdOrBoth();
    void currentTitleIsOfferedAndSuggested();
    void categoryLineOpensItWithItsTitle();
    void tablesThatDoNotArriveAreAskedForAgain();
    void tablesKeptFromAQueryAreOnlyRevalidated();
    void nothingIsWrittenToDisk();

private:
    FindCategoryWindow* openByMenu();
    FindCategoryWindow* openByKey();

    std::unique_ptr<WindowOnDataServer> bed;
    MessageRecorder messages;
};

void TestFindCategoryWindow::init() {
    bed = std::make_unique<WindowOnDataServer>();
    QVERIFY(QTest::qWaitForWindowExposed(&bed->window));
    QVERIFY(bed->listen());
    ServeTree(bed->data);
    messages.start();
}

void TestFindCategoryWindow::cleanup() {
    messages.stop();
    bed.reset();
}

FindCategoryWindow* TestFindCategoryWindow::openByMenu() {
    auto& ui = bed->window.controls();
    const QPoint between(ui.Frame2->width() / 2,
                         (ui.Command3->geometry().bottom() + ui.Command6->geometry().top()) / 2);
    const QStringList entries =
        ChooseFromContextMenu(ui.Frame2, between, QStringLiteral("查找类目"));
    if (entries != QStringList{QStringLiteral("查找类目"), QStringLiteral("关于栎目")})
        qWarning("background menu: %s", qPrintable(entries.join(QLatin1Char(','))));
    return bed->window.findChild<FindCategoryWindow*>();
}

FindCategoryWindow* TestFindCategoryWindow::openByKey() {
    // Ctrl+F belongs to the main window: it works while that window is the active one.
    bed->window.activateWindow();
    if (!QTest::qWaitForWindowActive(&bed->window))
        qWarning("the main window did not become active");
    QTest::keyClick(&bed->window, Qt::Key_F, Qt::ControlModifier);
    return bed->window.findChild<FindCategoryWindow*>();
}

void TestFindCategoryWindow::opensFromTheBackgroundMenuAndCtrlFReadingTheTablesOnce() {
    QVERIFY(!bed->window.findChild<FindCategoryWindow*>());
    FindCategoryWindow* find = openByMenu();
    QVERIFY(find);
    QVERIFY(find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("查找类目"));
    QTRY_VERIFY(find->hasIndex());
    QCOMPARE(bed->data.tableFetches(), 5);
    QCOMPARE(find->statusLine()->text(), QStringLiteral("类目表共 5 个叶子类目。"));
    const QSize mainSize = bed->window.size();

    find->close();
    QVERIFY(!find->isVisible());
    QCOMPARE(openByKey(), find); // the same window, its tables kept
    QVERIFY(find->isVisible());
    QTest::qWait(50);
    QCOMPARE(bed->data.tableFetches(), 5);
    QCOMPARE(bed->window.size(), mainSize);
    QVERIFY(messages.texts.isEmpty());
}

void TestFindCategoryWindow::typingListsTheMatchesMarkedOncePaused() {
    FindCategoryWindow* find = openByKey();
    QVERIFY(find);
    QTRY_VERIFY(find->hasIndex());
    find->searchBox()->setFocus();
    TypeInto(find->searchBox(), QStringLiteral("连衣裙"));
    // Nothing runs while the keys come; the list fills once typing pauses.
    QCOMPARE(find->matchList()->topLevelItemCount(), 0);
    QTRY_COMPARE(
        Column(find->matchList(), 1),
        (QStringList{QStringLiteral("101"), QStringLiteral("301"), QStringLiteral("201")}));
    QCOMPARE(find->matchList()->topLevelItem(0)->text(0), QStringLiteral("女装/女士精品==>连衣裙"));
    QCOMPARE(find->matchList()->topLevelItem(0)->data(0, MarkedTextRole).toString(),
             QStringLiteral("女装/女士精品==&gt;<b style=\"color:#C00000\">连衣裙</b>"));
    QCOMPARE(find->matchCount()->text(), QStringLiteral("共 3 个类目"));
    QVERIFY(!find->matchList()->grab().isNull()); // the marked rows draw

    find->searchBox()->clear();
    TypeInto(find->searchBox(), QStringLiteral("ＩＰＯＤ"));
    QTRY_COMPARE(Column(find->matchList(), 1), QStringList{QStringLiteral("12")});
    find->searchBox()->setText(QStringLiteral("201"));
    QTRY_COMPARE(Column(find->matchList(), 0),
                 QStringList{QStringLiteral("童装/婴儿装/亲子装==>裙子==>连衣裙")});
    find->searchBox()->setText(QStringLiteral("沙发"));
    QTRY_COMPARE(find->matchCount()->text(), QStringLiteral("没有找到类目"));
    QCOMPARE(find->matchList()->topLevelItemCount(), 0);
}

void TestFindCategoryWindow::rowsCopyPathIdOrBoth() {
    FindCategoryWindow* find = openByKey();
    QTRY_VERIFY(find->hasIndex());
    find->searchBox()->setText(QStringLiteral("裙"));
    QTRY_COMPARE(find->matchList()->topLevelItemCount(), 4);
    QTreeWidget* list = find->matchList();
    const QString first = list->topLevelItem(0)->text(0);
    const QString second = list->topLevelItem(1)->text(0);
    QClipboard* clipboard = QApplication::clipboard();

    list->setFocus();
    list->setCurrentItem(list->topLevelItem(0));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), first + QLatin1Char('\t') + list->topLevelItem(0)->text(1));

    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(clipboard->text(), first);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
    QCOMPARE(clipboard->text(), second);

    QCOMPARE(
        ChooseFromContextMenu(list->viewport(), RowCentre(list, 1), QStringLiteral("复制类目编号")),
        (QStringList{QStringLiteral("复制类目路径"), QStringLiteral("复制类目编号"),
                     QStringLiteral("复制路径和编号")}));
    QCOMPARE(clipboard->text(), list->topLevelItem(1)->text(1));

    // Several rows: one line each, in the order of the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(list, 0));
    ChooseFromContextMenu(list->viewport(), RowCentre(list, 0), QStringLiteral("复制类目路径"));
    QCOMPARE(clipboard->text(), first + QLatin1Char('\n') + second);
    QCOMPARE(find->statusLine()->text(), QStringLiteral("已复制 2 行"));
}

void TestFindCategoryWindow::currentTitleIsOfferedAndSuggested() {
    bed->window.controls().Label2->setText(QStringLiteral("商品名称：包邮新款 真丝连衣裙 XY-2020"));
    FindCategoryWindow* find = openByKey();
    QCOMPARE(find->titleBox()->text(), QStringLiteral("包邮新款 真丝连衣裙 XY-2020"));
    QTRY_VERIFY(find->hasIndex());
    QTRY_COMPARE(find->suggestionList()->topLevelItemCount(), 3);
    QTreeWidgetItem* best = find->suggestionList()->topLevelItem(0);
    QCOMPARE(best->text(1), QStringLiteral("101")); // the ordinary branch, not the channel
    QCOMPARE(best->text(2), QStringLiteral("连衣裙"));

    // A title typed in its place is kept when the window opens again; the offered one stays a
    // click away.
    find->titleBox()->setText(QStringLiteral("iPod耳机"));
    QTRY_COMPARE(Column(find->suggestionList(), 1), QStringList{QStringLiteral("12")});
    find->close();
    QCOMPARE(openByKey(), find);
    QCOMPARE(find->titleBox()->text(), QStringLiteral("iPod耳机"));
    QVERIFY(find->offeredTitleButton()->isVisible());
    QTest::mouseClick(find->offeredTitleButton(), Qt::LeftButton);
    QCOMPARE(find->titleBox()->text(), QStringLiteral("包邮新款 真丝连衣裙 XY-2020"));

    find->titleBox()->setText(QStringLiteral("ABC-123"));
    QTRY_COMPARE(Column(find->suggestionList(), 0),
                 QStringList{QStringLiteral("标题中没有类目名称里的词")});
}

void TestFindCategoryWindow::categoryLineOpensItWithItsTitle() {
    auto& ui = bed->window.controls();
    ui.Label2->setText(QStringLiteral("商品名称：儿童裙子 连衣裙"));
    ui.Label3->setText(QStringLiteral("没找到该商品类目，可以通过“derezura”查询。"));
    FindCategoryWindow* find = openByKey();
    find->titleBox()->setText(QStringLiteral("something typed"));
    find->close();
    QCOMPARE(ChooseFromContextMenu(ui.Label3, QPoint(ui.Label3->width() / 2, 8),
                                   QStringLiteral("查找类目")),
             (QStringList{QStringLiteral("复制"), QStringLiteral("复制全部"),
                          QStringLiteral("查找类目")}));
    QVERIFY(find->isVisible());
    QCOMPARE(find->titleBox()->text(), QStringLiteral("儿童裙子 连衣裙"));
    QTRY_VERIFY(find->hasIndex());
    // The parent's name 裙子 decides between the equal leaves.
    QTRY_COMPARE(Column(find->suggestionList(), 1).value(0), QStringLiteral("201"));
}

void TestFindCategoryWindow::tablesThatDoNotArriveAreAskedForAgain() {
    const QString part1 = bed->data.leafParts[0];
    bed->data.leafParts[0] = QStringLiteral("busy");
    FindCategoryWindow* find = openByKey();
    QTRY_COMPARE(find->statusLine()->text(),
                 QStringLiteral("没能读取类目表，请稍后关闭本窗口再打开重试。"));
    QVERIFY(!find->hasIndex());
    find->searchBox()->setText(QStringLiteral("连衣裙"));
    QTest::qWait(FindCategoryWindow::TypingPauseMs * 2);
    QCOMPARE(find->matchList()->topLevelItemCount(), 0);

    // A later part that does not arrive leaves its leaves out and says so.
    bed->data.leafParts[0] = part1;
    bed->data.leafParts[1] = QStringLiteral("busy");
    find->close();
    openByKey();
    QTRY_VERIFY(find->hasIndex());
    QCOMPARE(find->statusLine()->text(), QStringLiteral("类目表没有读全，只有 3 个叶子类目。"));
    QCOMPARE(Column(find->matchList(), 1), QStringList{QStringLiteral("101")});
}

void TestFindCategoryWindow::tablesKeptFromAQueryAreOnlyRevalidated() {
    bed->data.revalidateTables();
    // What a query of the run fetched before: the five tables, kept with their validators.
    for (CategoryTable table : {CategoryTable::Prefix, CategoryTable::Leaf1, CategoryTable::Leaf2,
                                CategoryTable::Leaf3, CategoryTable::Leaf4})
        QVERIFY(!FetchCategoryTable(bed->session, table).isEmpty());
    const qint64 bytes = bed->data.server.bodyBytesSent();
    bed->data.server.clearLog();

    FindCategoryWindow* find = openByKey();
    QTRY_VERIFY(find->hasIndex());
    QCOMPARE(bed->data.tableFetches(), 5);
    for (const HttpRequest& request : bed->data.server.requests())
        QVERIFY2(request.hasHeader("If-None-Match"), request.target.constData());
    QCOMPARE(bed->data.server.bodyBytesSent(), bytes); // nothing sent again
    find->searchBox()->setText(QStringLiteral("连衣裙"));
    QTRY_COMPARE(find->matchList()->topLevelItemCount(), 3);
}

// A child process of this executable, set up as the program sets itself up, uses the window
// with HOME and every XDG folder pointed at empty folders of its own; they stay empty.
void TestFindCategoryWindow::nothingIsWrittenToDisk() {
    const test::FreshHome home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    environment.remove(QStringLiteral("QT_DISABLE_SHADER_DISK_CACHE"));
    home.applyTo(environment);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(60000), "the child did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList written = home.written();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QStringLiteral(", "))));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        limu::test::PrepareWebEngine();
        SetApplicationAttributes();
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("limu"));
        return UseTheWindowAndEnd();
    }
    limu::test::PrepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    TestFindCategoryWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_find_category_window.moc"
