#include "base/message_box.h"
#include "batch/batch_sheet.h"
#include "batch/distribution_chart.h"
#include "batch/distribution_view.h"
#include "batch/results_window.h"
#include "tests/batch/python_read_back.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/message_recorder.h"
#include "tests/support/opened_urls.h"
#include "tests/support/program_windows.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace limu;
using namespace limu::test;

namespace {

const QStringList Header = {QStringLiteral("商品名称"), QStringLiteral("商品类目"),
                            QStringLiteral("商品网址"), QStringLiteral("备注"),
                            QStringLiteral("类目ID")};
const QDateTime RunTime(QDate(2024, 5, 1), QTime(14, 3, 9));

QString CellText(const ResultsWindow* window, int row, int column) {
    const QTableWidgetItem* item = window->table()->item(row - 1, column - 1);
    return item ? item->text() : QString();
}

void DeleteNow(QObject*) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next modal file dialog: notes the file name it offers, types name into it and
// accepts it, as a user would. The watch ends with owner.
void AnswerFileDialog(QObject* owner, const QString& name, QString* offeredName) {
    OnNextFileDialog(owner, [name, offeredName](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        *offeredName = edit->text();
        edit->setText(name);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
}

} // namespace

class TestResultsWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowsKeepTheirNumbersAndUnwrittenRowsStayBlank();
    void emptyTitleLeavesOnlyItsCellEmpty();
    void categoryIdComesAfterTheRemark();
    void runWithNoItemsShowsTheHeaderOnly();
    void shownWindowBelongsToTheUser();
    void unshownWindowGoesWithItsSheet();
    void eachRunOpensItsOwnWindow();

    void closingUnsavedTableAsks_data();
    void closingUnsavedTableAsks();
    void savedTableClosesWithoutAskingUntilChanged();
    void failedSaveTellsTheUserAndStaysUnsaved();

    void copyPutsTheSelectedBlockOnTheClipboard();
    void saveThroughTheFileDialogWritesTheWorkbook();
    void savedTableCountsItsRowsAndOpensItsFolder();
    void savedWorkbookSaysHowManyCellsWereCut();
    void distributionFollowsTheRowsAndScrollsWhenLong();

private:
    ResultsWindow* shownSheet(const QList<QStringList>& rows);

    QTemporaryDir dir_;
    MessageRecorder messages_;
};

void TestResultsWindow::init() {
    messages_.start();
}

void TestResultsWindow::cleanup() {
    messages_.stop();
    test::DeleteResultsWindows();
}

// A run's window with rows from 2 on, shown and active.
ResultsWindow* TestResultsWindow::shownSheet(const QList<QStringList>& rows) {
    BatchSheet sheet;
    sheet.OpenSheet(RunTime);
    for (int i = 0; i < rows.size(); ++i)
        sheet.WriteRow(i + 2, rows[i].value(0), rows[i].value(1), rows[i].value(2));
    sheet.ShowSheet();
    ResultsWindow* window = sheet.window();
    if (window && !QTest::qWaitForWindowActive(window))
        qWarning("results window did not become active");
    return window;
}

void TestResultsWindow::rowsKeepTheirNumbersAndUnwrittenRowsStayBlank() {
    BatchSheet sheet;
    QCOMPARE(sheet.window(), nullptr);
    sheet.OpenSheet(RunTime);
    ResultsWindow* window = sheet.window();
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("查询结果")));
    QVERIFY(window->windowTitle().contains(QStringLiteral("2024-05-01 14:03:09")));

    // Items 0, 1 and 3 have results; item 2's page never came.
    sheet.WriteRow(2, QStringLiteral("标题一"), QStringLiteral("女装==>连衣裙"),
                   QStringLiteral("https://item.taobao.com/item.htm?id=1"));
    sheet.WriteRow(3, QStringLiteral("标题二"), QStringLiteral("家居==>厨具"),
                   QStringLiteral("https://item.taobao.com/item.htm?id=0012"));
    sheet.WriteRow(5, QStringLiteral("标题四"), QStringLiteral("数码==>手机"),
                   QStringLiteral("https://detail.tmall.com/item.htm?id=4"));

    const TableRows expected = {Header,
                                {QStringLiteral("标题一"), QStringLiteral("女装==>连衣裙"),
                                 QStringLiteral("https://item.taobao.com/item.htm?id=1")},
                                {QStringLiteral("标题二"), QStringLiteral("家居==>厨具"),
                                 QStringLiteral("https://item.taobao.com/item.htm?id=0012")},
                                {},
                                {QStringLiteral("标题四"), QStringLiteral("数码==>手机"),
                                 QStringLiteral("https://detail.tmall.com/item.htm?id=4")}};
    QCOMPARE(window->rows(), expected);

    QTableWidget* table = window->table();
    QCOMPARE(table->rowCount(), 5);
    QCOMPARE(table->columnCount(), 5);
    for (int row = 1; row <= 5; ++row) {
        QCOMPARE(table->model()->headerData(row - 1, Qt::Vertical).toString(),
                 QString::number(row));
        for (int column = 1; column <= 5; ++column)
            QCOMPARE(CellText(window, row, column), expected[row - 1].value(column - 1));
    }
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("A"));
    QCOMPARE(table->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("C"));
    QVERIFY(!window->isVisible());
}

void TestResultsWindow::emptyTitleLeavesOnlyItsCellEmpty() {
    BatchSheet sheet;
    sheet.OpenSheet(RunTime);
    sheet.WriteRow(2, QString(), QStringLiteral("女装==>连衣裙"),
                   QStringLiteral("https://a/?id=7"));
    sheet.WriteRow(3, QStringLiteral("标题"), QString(), QStringLiteral("https://a/?id=8"));
    const ResultsWindow* window = sheet.window();
    QCOMPARE(CellText(window, 2, 1), QString());
    QCOMPARE(CellText(window, 2, 2), QStringLiteral("女装==>连衣裙"));
    QCOMPARE(CellText(window, 2, 3), QStringLiteral("https://a/?id=7"));
    QCOMPARE(CellText(window, 3, 1), QStringLiteral("标题"));
    QCOMPARE(CellText(window, 3, 2), QString());
    QCOMPARE(CellText(window, 3, 3), QStringLiteral("https://a/?id=8"));
}

void TestResultsWindow::categoryIdComesAfterTheRemark() {
    BatchSheet sheet;
    sheet.OpenSheet(RunTime);
    sheet.WriteRow(2, QStringLiteral("标题一"), QStringLiteral("女装==>连衣裙"),
                   QStringLiteral("https://a/?id=1"));
    sheet.WriteCategoryId(2, QStringLiteral("50010850"));
    sheet.WriteRow(3, QStringLiteral("标题二"), QString(), QStringLiteral("https://a/?id=2"));
    sheet.writeRemark(3, QStringLiteral("类目表里没有"));
    sheet.WriteCategoryId(3, QStringLiteral("0012"));
    // No id read: nothing is written, not even blanks.
    sheet.WriteRow(4, QStringLiteral("标题三"), QString(), QStringLiteral("https://a/?id=3"));
    sheet.WriteCategoryId(4, QStringLiteral("  "));
    sheet.WriteCategoryId(1, QStringLiteral("1")); // the header is not a row of results
    const TableRows expected = {
        Header,
        {QStringLiteral("标题一"), QStringLiteral("女装==>连衣裙"),
         QStringLiteral("https://a/?id=1"), QString(), QStringLiteral("50010850")},
        {QStringLiteral("标题二"), QString(), QStringLiteral("https://a/?id=2"),
         QStringLiteral("类目表里没有"), QStringLiteral("0012")},
        {QStringLiteral("标题三"), QString(), QStringLiteral("https://a/?id=3")}};
    ResultsWindow* window = sheet.window();
    QCOMPARE(window->rows(), expected);
    QCOMPARE(window->table()->model()->headerData(4, Qt::Horizontal).toString(),
             QStringLiteral("E"));

    // Copied with the rest of its row.
    QAbstractItemModel* model = window->table()->model();
    window->table()->selectionModel()->select(
        QItemSelection(model->index(1, 0), model->index(2, 4)),
        QItemSelectionModel::ClearAndSelect);
    window->copySelection();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("标题一\t女装==>连衣裙\thttps://a/?id=1\t\t50010850\n"
                            "标题二\t\thttps://a/?id=2\t类目表里没有\t0012\n"));
}

void TestResultsWindow::runWithNoItemsShowsTheHeaderOnly() {
    ResultsWindow* window = shownSheet({});
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->rows(), TableRows{Header});
    QCOMPARE(window->table()->rowCount(), 1);
}

void TestResultsWindow::shownWindowBelongsToTheUser() {
    QPointer<ResultsWindow> window;
    {
        BatchSheet sheet;
        sheet.OpenSheet(RunTime);
        sheet.WriteRow(2, QStringLiteral("t"), QStringLiteral("p"), QStringLiteral("a"));
        window = sheet.window();
        sheet.ShowSheet();
        QCOMPARE(sheet.window(), window.data());
        QVERIFY(window->isVisible());
        QVERIFY(!window->isSaved());
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        // Writes after the hand-over no longer reach the user's table.
        sheet.WriteRow(3, QStringLiteral("late"), QString(), QString());
        QCOMPARE(window->table()->rowCount(), 2);
    }
    DeleteNow(window);
    QVERIFY(window); // the run is over; the window stays
    QVERIFY(window->isVisible());

    QVERIFY(window->close());
    DeleteNow(window);
    QVERIFY(!window);
}

void TestResultsWindow::unshownWindowGoesWithItsSheet() {
    QPointer<ResultsWindow> first, second;
    {
        BatchSheet sheet;
        sheet.OpenSheet(RunTime);
        first = sheet.window();
        sheet.OpenSheet(RunTime);
        second = sheet.window();
        QVERIFY(!first);
        QVERIFY(second);
    }
    QVERIFY(!second);
    QVERIFY(messages_.texts.isEmpty());
}

void TestResultsWindow::eachRunOpensItsOwnWindow() {
    QPointer<ResultsWindow> earlier = shownSheet({{QStringLiteral("一")}});
    QPointer<ResultsWindow> later = shownSheet({{QStringLiteral("二")}});
    QVERIFY(earlier && later && earlier != later);
    QVERIFY(earlier->isVisible() && later->isVisible());
    QCOMPARE(CellText(earlier, 2, 1), QStringLiteral("一"));
    QCOMPARE(CellText(later, 2, 1), QStringLiteral("二"));

    QVERIFY(later->close());
    DeleteNow(later);
    QVERIFY(!later);
    QVERIFY(earlier && earlier->isVisible());
}

void TestResultsWindow::closingUnsavedTableAsks_data() {
    QTest::addColumn<MessageAnswer>("reply");
    QTest::addColumn<bool>("closes");
    QTest::newRow("ok discards the table") << MessageAnswer::Ok << true;
    QTest::newRow("cancel keeps it open") << MessageAnswer::Cancel << false;
}

void TestResultsWindow::closingUnsavedTableAsks() {
    QFETCH(MessageAnswer, reply);
    QFETCH(bool, closes);
    QPointer<ResultsWindow> window = shownSheet({{QStringLiteral("标题")}});
    messages_.answer = reply;
    QCOMPARE(window->close(), closes);
    DeleteNow(window);
    QCOMPARE(messages_.texts.size(), 1);
    QVERIFY(messages_.withCancel[0]);
    QVERIFY2(messages_.texts[0].contains(QStringLiteral("没有保存")),
             qPrintable(messages_.texts[0]));
    QCOMPARE(window.isNull(), closes);
    if (!closes) {
        QVERIFY(window->isVisible());
        QCOMPARE(window->rows().size(), 2);
    }
}

void TestResultsWindow::savedTableClosesWithoutAskingUntilChanged() {
    QPointer<ResultsWindow> window = shownSheet({{QStringLiteral("标题")}});
    QVERIFY(window->saveAsCsv(dir_.filePath(QStringLiteral("saved.csv"))));
    QVERIFY(window->isSaved());
    window->setCell(2, 2, QStringLiteral("changed"));
    QVERIFY(!window->isSaved());
    messages_.answer = MessageAnswer::Cancel;
    QVERIFY(!window->close());
    QCOMPARE(messages_.texts.size(), 1);

    QVERIFY(window->saveAsXlsx(dir_.filePath(QStringLiteral("saved.xlsx"))));
    QVERIFY(window->close());
    DeleteNow(window);
    QVERIFY(!window);
    QCOMPARE(messages_.texts.size(), 1);
}

void TestResultsWindow::failedSaveTellsTheUserAndStaysUnsaved() {
    QPointer<ResultsWindow> window = shownSheet({{QStringLiteral("标题")}});
    const QString path = dir_.filePath(QStringLiteral("missing/table.xlsx"));
    QVERIFY(!window->saveAsXlsx(path));
    QCOMPARE(messages_.texts.size(), 1);
    QVERIFY(!messages_.withCancel[0]);
    QVERIFY2(messages_.texts[0].contains(QStringLiteral("保存失败")) &&
                 messages_.texts[0].contains(QStringLiteral("文件夹不存在")),
             qPrintable(messages_.texts[0]));
    QVERIFY(!window->isSaved());
    QVERIFY(!QFile::exists(path));

    messages_.answer = MessageAnswer::Cancel;
    QVERIFY(!window->close());
    QCOMPARE(messages_.texts.size(), 2);
}

void TestResultsWindow::copyPutsTheSelectedBlockOnTheClipboard() {
    ResultsWindow* window = shownSheet(
        {{QStringLiteral("标题一"), QStringLiteral("女装==>连衣裙"), QStringLiteral("https://a/1")},
         {QStringLiteral("带\t制表符"), QStringLiteral("家居"), QStringLiteral("https://a/2")}});
    QTableWidget* table = window->table();
    QAbstractItemModel* model = table->model();
    QItemSelectionModel* selection = table->selectionModel();

    selection->select(QItemSelection(model->index(1, 0), model->index(2, 1)),
                      QItemSelectionModel::ClearAndSelect);
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("标题一\t女装==>连衣裙\n\"带\t制表符\"\t家居\n"));

    // Two cells apart: the block between them, with the unselected cells empty.
    selection->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect);
    selection->select(model->index(2, 2), QItemSelectionModel::Select);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("商品名称\t\t\n\t\t\n\t\thttps://a/2\n"));
}

void TestResultsWindow::saveThroughTheFileDialogWritesTheWorkbook() {
    QPointer<ResultsWindow> window =
        shownSheet({{QStringLiteral("连衣裙"), QStringLiteral("女装==>连衣裙"),
                     QStringLiteral("https://item.taobao.com/item.htm?id=0012")},
                    {},
                    {QString(), QStringLiteral("家居"), QStringLiteral("https://a/?id=4")}});
    const QString typed = dir_.filePath(QStringLiteral("我的结果"));
    QString offeredName;
    AnswerFileDialog(window, typed, &offeredName);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);

    QCOMPARE(offeredName, QStringLiteral("查询结果20240501-140309.xlsx"));
    QVERIFY(messages_.texts.isEmpty());
    const QString saved = typed + QStringLiteral(".xlsx");
    QVERIFY(QFile::exists(saved));
    QVERIFY(window->isSaved());

    const ReadBack back = ReadXlsx(saved);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    TableRows cells;
    for (const QJsonValue& row : back.result.value(QLatin1String("rows")).toArray()) {
        QStringList texts;
        for (const QJsonValue& cell : row.toArray())
            texts.append(cell.toObject().value(QLatin1String("v")).toString());
        cells.append(texts);
    }
    TableRows expected = window->rows();
    for (QStringList& row : expected)
        while (row.size() < Header.size())
            row.append(QString());
    QCOMPARE(cells, expected);

    QVERIFY(window->close());
    QVERIFY(messages_.texts.isEmpty());
}

void TestResultsWindow::savedTableCountsItsRowsAndOpensItsFolder() {
    BatchSheet sheet;
    sheet.OpenSheet(RunTime);
    sheet.WriteRow(2, QStringLiteral("标题一"), QStringLiteral("女装==>连衣裙"),
                   QStringLiteral("https://a/?id=1"));
    sheet.writeRemark(3, QStringLiteral("页面没有打开"));
    sheet.WriteRow(4, QStringLiteral("标题三"), QString(), QStringLiteral("https://a/?id=3"));
    sheet.writeRemark(4, QStringLiteral("类目表里没有"));
    sheet.WriteRow(5, QStringLiteral("标题四"), QStringLiteral("数码==>手机"),
                   QStringLiteral("https://a/?id=4"));
    sheet.ShowSheet();
    QPointer<ResultsWindow> window = sheet.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->statusText()->text(), QStringLiteral("共 4 条结果，未保存"));
    QVERIFY(!window->openFolderButton()->isVisible());

    const QString folder = dir_.filePath(QStringLiteral("结果"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/table.csv");
    QVERIFY(window->saveAsCsv(path));
    QCOMPARE(window->statusText()->text(),
             QStringLiteral("共 4 条结果（2 条有类目，2 条类目空白），已保存到 ") +
                 QDir::toNativeSeparators(path));
    QVERIFY(window->openFolderButton()->isVisible());

    OpenedUrls opened;
    opened.handle({QStringLiteral("file")});
    QTest::mouseClick(window->openFolderButton(), Qt::LeftButton);
    QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});

    // Changed after the save: unsaved again, and the offer goes with the saved state.
    window->setCell(6, 1, QStringLiteral("后来的"));
    QCOMPARE(window->statusText()->text(), QStringLiteral("共 5 条结果，未保存"));
    QVERIFY(!window->openFolderButton()->isVisible());
    QVERIFY(window->saveAsXlsx(dir_.filePath(QStringLiteral("again.xlsx"))));
    QVERIFY(window->close());
}

void TestResultsWindow::savedWorkbookSaysHowManyCellsWereCut() {
    const QString longTitle(40000, u'长');
    QPointer<ResultsWindow> window =
        shownSheet({{longTitle, QString(33000, u'类'), QStringLiteral("https://a/?id=1")},
                    {QStringLiteral("标题二"), QString(), QStringLiteral("https://a/?id=2")}});
    const QString path = dir_.filePath(QStringLiteral("cut.xlsx"));
    QVERIFY(window->saveAsXlsx(path));
    QVERIFY(messages_.texts.isEmpty());
    QVERIFY(window->isSaved());
    QCOMPARE(window->statusText()->text(),
             QStringLiteral("共 2 条结果（1 条有类目，1 条类目空白），已保存到 ") +
                 QDir::toNativeSeparators(path) +
                 QStringLiteral("；2 个单元格的文字超过 32767 个字符，已截断"));
    // Only the workbook is cut: the table keeps the whole text, and so does a CSV file.
    QCOMPARE(window->rows().at(1).at(0), longTitle);
    const QString csv = dir_.filePath(QStringLiteral("whole.csv"));
    QVERIFY(window->saveAsCsv(csv));
    QCOMPARE(window->statusText()->text(),
             QStringLiteral("共 2 条结果（1 条有类目，1 条类目空白），已保存到 ") +
                 QDir::toNativeSeparators(csv));
    QVERIFY(window->close());
}

void TestResultsWindow::distributionFollowsTheRowsAndScrollsWhenLong() {
    // Two paths a top level: row i + 2 under 类目(i / 2).
    const auto write = [](ResultsWindow* window, int i) {
        window->setCell(i + 2, 1, QStringLiteral("标题%1").arg(i));
        window->setCell(i + 2, 2, QStringLiteral("类目%1==>叶%2").arg(i / 2).arg(i));
        window->setCell(i + 2, 3, QStringLiteral("https://a/"));
    };
    BatchSheet sheet;
    sheet.OpenSheet(RunTime);
    ResultsWindow* window = sheet.window();
    DistributionView* view = window->distributionView();
    // A hidden table is counted when it is shown, at once.
    for (int i = 0; i < 10; ++i)
        write(window, i);
    QCOMPARE(view->distribution().counted, 0);
    sheet.ShowSheet();
    QCOMPARE(view->distribution().counted, 10);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A shown one keeps up with the rows as they come.
    for (int i = 10; i < 40; ++i) {
        write(window, i);
        if (i % 10 == 9)
            QTRY_COMPARE(view->distribution().counted, i + 1);
    }
    DistributionChart* chart = view->chart();
    QCOMPARE(chart->groups().size(), 20);

    // Forty bars do not fit the pane: the chart scrolls up and down, never sideways.
    QTest::mouseClick(view->fullPathsButton(), Qt::LeftButton);
    QCOMPARE(chart->groups().size(), 40);
    auto* scroll = qobject_cast<QScrollArea*>(chart->parentWidget()->parentWidget());
    QVERIFY(scroll);
    // The scroll area takes the chart's new height once it lays itself out again.
    QTRY_COMPARE(chart->height(), chart->sizeHint().height());
    QVERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    QCOMPARE(chart->width(), scroll->viewport()->width());
    const QList<DistributionChart::BarLayout> layout = chart->barLayout();
    QCOMPARE(layout.size(), 40);
    QVERIFY(layout.last().line.bottom() < chart->height());
    QVERIFY(chart->height() > scroll->viewport()->height());
}

LIMU_WIDGETS_TEST_MAIN(TestResultsWindow)

#include "test_results_window.moc"
