// The batch at a glance, through the real windows: a run against a loopback data server with
// items in several categories and several reasons, counted in the results window's "类目分布",
// drawn as bars, picked by click, and saved as a workbook with a second sheet and its chart.
#include "batch/distribution_chart.h"
#include "batch/distribution_view.h"
#include "batch/results_window.h"
#include "tests/batch/python_read_back.h"
#include "tests/support/closed_port.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_windows.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

// A title long enough to be cut in any column that leaves room for the others.
const QString LongTitle = QStringLiteral("【官方旗舰店】2024夏季新款法式复古碎花雪纺连衣裙女装"
                                         "收腰显瘦气质长裙子度假风沙滩裙大码宽松");

// The list, in order: item number and the category id its page gives ("" for a page without
// one, "-" for an address where nothing answers). Sheet row = item number + 1.
struct ListedItem {
    int number;
    const char* categoryId;
};
const ListedItem ListedItems[] = {{1, "101"},  {2, "201"},  {3, "101"},  {4, "999"}, {5, "102"},
                                  {6, ""},     {7, "101"},  {8, "201"},  {9, "301"}, {10, "-"},
                                  {11, "102"}, {12, "101"}, {13, "201"}, {14, "999"}};

// A group as the user reads it: label, count and share, in one comparable text.
QString GroupText(const QString& label, int count, double share) {
    return QStringLiteral("%1 %2 %3%").arg(label).arg(count).arg(share * 100, 0, 'f', 1);
}

QStringList ChartTexts(const DistributionChart* chart) {
    QStringList texts;
    for (const CategoryGroup& group : chart->groups())
        texts << GroupText(GroupLabel(group), group.count(), group.share);
    return texts;
}

QStringList TreeTexts(const QTreeWidget* tree, QTreeWidgetItem* parent = nullptr) {
    QStringList texts;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
        texts << item->text(0) + u' ' + item->text(1) + u' ' + item->text(2);
    }
    return texts;
}

QList<int> SelectedRows(const ResultsWindow* window) {
    QList<int> rows;
    const QModelIndexList selected = window->table()->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows << index.row() + 1;
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What the picture of the chart shows, line by line: how long a run of bar colour starts where
// the bar is drawn, its colour, and whether anything (the label) is drawn left of it.
struct SeenBar {
    int length = 0;
    QRgb colour = 0;
    bool labelInk = false;
};

QList<SeenBar> SeenBars(DistributionChart* chart) {
    const QImage picture = chart->grab().toImage();
    const QRgb background = chart->palette().color(QPalette::Base).rgb();
    QList<SeenBar> seen;
    for (const DistributionChart::BarLayout& line : chart->barLayout()) {
        SeenBar bar;
        const int y = line.bar.center().y();
        bar.colour = picture.pixel(line.bar.left(), y);
        for (int x = line.bar.left(); x < picture.width() && picture.pixel(x, y) == bar.colour; ++x)
            ++bar.length;
        if (bar.colour == background)
            bar.length = 0;
        for (int x = line.label.left(); x <= line.label.right() && !bar.labelInk; ++x)
            for (int row = line.label.top(); row <= line.label.bottom() && !bar.labelInk; ++row)
                bar.labelInk = picture.pixel(x, row) != background;
        seen << bar;
    }
    return seen;
}

// The bars in the picture follow the chart's groups: each as long, to a pixel, as its count's
// part of the longest, categories in the highlight colour and reasons in grey, each labelled.
void CheckBarsAsDrawn(DistributionChart* chart) {
    QCOMPARE(chart->grab().devicePixelRatio(), 1.0);
    const QList<SeenBar> seen = SeenBars(chart);
    const QList<CategoryGroup>& groups = chart->groups();
    QCOMPARE(seen.size(), groups.size());
    int largest = 0, longest = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        largest = std::max(largest, groups[i].count());
        longest = std::max(longest, seen[i].length);
    }
    QVERIFY2(longest >= 60, qPrintable(QString::number(longest)));
    const QRgb highlight = chart->palette().color(QPalette::Highlight).rgb();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const int expected = int(std::lround(double(longest) * groups[i].count() / largest));
        QVERIFY2(std::abs(seen[i].length - expected) <= 1,
                 qPrintable(QStringLiteral("%1: %2 pixels, %3 expected")
                                .arg(GroupLabel(groups[i]))
                                .arg(seen[i].length)
                                .arg(expected)));
        const bool reason = groups[i].kind == CategoryGroup::Kind::Reason;
        QCOMPARE(seen[i].colour == highlight, !reason);
        QVERIFY(seen[i].labelInk);
    }
}

// Every column lies within the table's visible width, and the short ones show their texts whole.
void CheckColumnsFit(const ResultsWindow* window) {
    const QTableWidget* table = window->table();
    const QHeaderView* header = table->horizontalHeader();
    const int visible = table->viewport()->width();
    for (int column = 0; column < table->columnCount(); ++column) {
        QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <= visible,
                 qPrintable(
                     QStringLiteral("column %1 ends at %2 of %3")
                         .arg(column + 1)
                         .arg(header->sectionViewportPosition(column) + header->sectionSize(column))
                         .arg(visible)));
        // A long column is cut, but never below a width that shows some of its text.
        if (column < 3)
            QVERIFY(header->sectionSize(column) >= 90);
    }
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!table->horizontalScrollBar()->isVisible());
    const QFontMetrics metrics = table->fontMetrics();
    for (int column : {3, 4}) // 备注 and 类目ID
        for (int row = 0; row < table->rowCount(); ++row)
            if (const QTableWidgetItem* item = table->item(row, column))
                QVERIFY2(header->sectionSize(column) >= metrics.horizontalAdvance(item->text()),
                         qPrintable(item->text()));
}

} // namespace

class TestBatchGlance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void batchIsCountedDrawnAndPickedByCategory();
    void workbookHoldsTheCountsAndTheirChart();
    void everyColumnAndTheChartStayReadableWhenResized();

private:
    ResultsWindow* runList();
    QString item(int number) const;

    QTemporaryDir dir;
    std::unique_ptr<WindowOnDataServer> bed;
    MessageRecorder messages;
    QStringList chartWhileRunning; // the chart as the run's window is shown halfway
};

void TestBatchGlance::init() {
    QVERIFY(dir.isValid());
    bed = std::make_unique<WindowOnDataServer>();
    QVERIFY(QTest::qWaitForWindowExposed(&bed->window));
    QVERIFY(bed->listen());
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    config::Active().ReportBase = bed->data.base();
    bed->session.state.LoginWindowOpenCount = 99; // no hand-over

    bed->data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")},
                                             {QStringLiteral("2"), QStringLiteral("数码^")},
                                             {QStringLiteral("3"), QStringLiteral("家居^")}});
    bed->data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")},
                      {QStringLiteral("102"), QStringLiteral("1"), QStringLiteral("半身裙")},
                      {QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("手机")},
                      {QStringLiteral("301"), QStringLiteral("3"), QStringLiteral("厨具")}});
    for (int part = 1; part < table_format::LeafTablePartCount; ++part)
        bed->data.leafParts[part] = LeafPartText({});
    bed->data.rules = RuleBody(FixtureRules(bed->data.server.url(QStringLiteral("/cat?id="))));
    bed->data.server.route("/cat", HttpResponse::utf8(QString()));

    QMap<QString, QString> pages;
    for (const ListedItem& listed : ListedItems) {
        const QString id = QString::number(listed.number);
        const QString title = listed.number == 1 ? LongTitle : QStringLiteral("宝贝") + id;
        pages[id] = *listed.categoryId
                        ? DesktopItemPage(QString::fromLatin1(listed.categoryId), title)
                        : QStringLiteral("<html><title>") + title +
                              QStringLiteral("-淘宝网</title></html>");
    }
    chartWhileRunning.clear();
    bed->data.server.route("/item.htm", [this, pages](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        // Halfway, the user brings up the table the run is filling.
        if (id == QLatin1String("7"))
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* results = qobject_cast<ResultsWindow*>(widget);
                    results && !results->isVisible()) {
                    results->show();
                    chartWhileRunning = ChartTexts(results->distributionView()->chart());
                }
        return HttpResponse::gbk(pages.value(id));
    });
    messages.start();
}

void TestBatchGlance::cleanup() {
    messages.stop();
    test::DeleteResultsWindows();
    bed.reset();
}

QString TestBatchGlance::item(int number) const {
    const QString path = QStringLiteral("/item.htm?id=%1").arg(number);
    if (number == 10) // nobody listens there
        return QStringLiteral("http://127.0.0.1:%1").arg(test::ClosedPort()) + path;
    return bed->data.server.url(path);
}

ResultsWindow* TestBatchGlance::runList() {
    QStringList lines;
    for (const ListedItem& listed : ListedItems)
        lines << item(listed.number);
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines.join(u'\n').toUtf8()) < 0)
        return nullptr;
    file.close();
    const TableRows rows = RunBatchFromList(bed->window, path);
    ResultsWindow* window = ShownResultsWindow();
    if (!window || rows.size() != 15 || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

void TestBatchGlance::batchIsCountedDrawnAndPickedByCategory() {
    ResultsWindow* window = runList();
    QVERIFY(window);
    QCOMPARE(messages.texts, QStringList{});
    DistributionView* view = window->distributionView();
    QVERIFY(view->isVisible());
    QTRY_COMPARE(view->summary()->text(),
                 QStringLiteral("共 14 条结果：10 条有类目，4 条类目空白"));

    // Top levels by count, then the reasons; under each top level its paths.
    const QStringList topLevels = {
        GroupText(QStringLiteral("女装"), 6, 6 / 14.),
        GroupText(QStringLiteral("数码"), 3, 3 / 14.),
        GroupText(QStringLiteral("家居"), 1, 1 / 14.),
        GroupText(QStringLiteral("无类目：类目表里没有"), 2, 2 / 14.),
        GroupText(QStringLiteral("无类目：页面里没有类目"), 1, 1 / 14.),
        GroupText(QStringLiteral("无类目：页面没有打开"), 1, 1 / 14.),
    };
    QTreeWidget* tree = view->tree();
    QCOMPARE(TreeTexts(tree), topLevels);
    QCOMPARE(TreeTexts(tree, tree->topLevelItem(0)),
             (QStringList{GroupText(QStringLiteral("女装==>连衣裙"), 4, 4 / 14.),
                          GroupText(QStringLiteral("女装==>半身裙"), 2, 2 / 14.)}));
    QCOMPARE(TreeTexts(tree, tree->topLevelItem(1)),
             QStringList{GroupText(QStringLiteral("数码==>手机"), 3, 3 / 14.)});
    QCOMPARE(tree->topLevelItem(3)->childCount(), 0);

    // Shown halfway through the run, the window counted the six rows then in; it followed the
    // rows that came after.
    QCOMPARE(chartWhileRunning,
             (QStringList{GroupText(QStringLiteral("女装"), 3, 3 / 6.),
                          GroupText(QStringLiteral("数码"), 1, 1 / 6.),
                          GroupText(QStringLiteral("无类目：类目表里没有"), 1, 1 / 6.),
                          GroupText(QStringLiteral("无类目：页面里没有类目"), 1, 1 / 6.)}));
    // The chart, as drawn: the same groups in the same order, bars in proportion.
    DistributionChart* chart = view->chart();
    QTRY_COMPARE(ChartTexts(chart), topLevels);
    CheckBarsAsDrawn(chart);

    const QString screenshot = qEnvironmentVariable("LIMU_GLANCE_SCREENSHOT");
    if (!screenshot.isEmpty())
        QVERIFY(window->grab().save(screenshot));

    // A click on a bar selects that group's rows in the table.
    const QList<DistributionChart::BarLayout> layout = chart->barLayout();
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, layout[1].bar.center());
    QCOMPARE(SelectedRows(window), (QList<int>{3, 9, 14}));
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, layout[3].label.center());
    QCOMPARE(SelectedRows(window), (QList<int>{5, 15}));
    // So does a click on a group in the tree, a path or a reason.
    QTreeWidgetItem* skirts = tree->topLevelItem(0)->child(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(skirts).center());
    QCOMPARE(SelectedRows(window), (QList<int>{6, 12}));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(tree->topLevelItem(5)).center());
    QCOMPARE(SelectedRows(window), QList<int>{11});
    // And Enter on the group the keyboard is on.
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(1));
    QTest::keyClick(tree, Qt::Key_Return);
    QCOMPARE(SelectedRows(window), (QList<int>{3, 9, 14}));
    QVERIFY(window->table()->visualRect(window->table()->model()->index(10, 0)).isValid());

    // By full path: every path by its count, then the reasons.
    QTest::mouseClick(view->fullPathsButton(), Qt::LeftButton);
    QCOMPARE(ChartTexts(chart),
             (QStringList{GroupText(QStringLiteral("女装==>连衣裙"), 4, 4 / 14.),
                          GroupText(QStringLiteral("数码==>手机"), 3, 3 / 14.),
                          GroupText(QStringLiteral("女装==>半身裙"), 2, 2 / 14.),
                          GroupText(QStringLiteral("家居==>厨具"), 1, 1 / 14.),
                          GroupText(QStringLiteral("无类目：类目表里没有"), 2, 2 / 14.),
                          GroupText(QStringLiteral("无类目：页面里没有类目"), 1, 1 / 14.),
                          GroupText(QStringLiteral("无类目：页面没有打开"), 1, 1 / 14.)}));
    QTRY_VERIFY(chart->barLayout().size() == 7 && chart->isVisible());
    CheckBarsAsDrawn(chart);
}

void TestBatchGlance::workbookHoldsTheCountsAndTheirChart() {
    ResultsWindow* window = runList();
    QVERIFY(window);
    const QString xlsx = dir.filePath(QStringLiteral("分布.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("分布.csv"));
    QVERIFY(window->saveAsXlsx(xlsx));
    QVERIFY(window->saveAsCsv(csv));
    const ReadBack book = ReadXlsxBook(xlsx);
    if (book.readerMissing)
        QSKIP(qPrintable(book.problem));
    QVERIFY2(book.problem.isEmpty(), qPrintable(book.problem));

    const QJsonObject result = book.result;
    const QJsonArray sheets = result.value(QLatin1String("sheets")).toArray();
    QCOMPARE(sheets.size(), 2);
    const QString first = sheets[0].toString();
    QCOMPARE(sheets[1].toString(), QStringLiteral("类目分布"));
    QCOMPARE(result.value(QLatin1String("active")).toString(), first);

    // The first sheet is the table as before, every cell a text.
    const QJsonObject cells = result.value(QLatin1String("cells")).toObject();
    TableRows table;
    for (const QJsonValue& row : cells.value(first).toArray()) {
        QStringList texts;
        for (const QJsonValue& cell : row.toArray()) {
            texts << cell.toObject().value(QLatin1String("v")).toString();
            QVERIFY(cell.isNull() ||
                    cell.toObject().value(QLatin1String("t")).toString() == QLatin1String("s"));
        }
        table << texts;
    }
    TableRows expected = window->rows();
    for (QStringList& row : expected)
        while (row.size() < 5)
            row << QString();
    QCOMPARE(table, expected);

    // The second: label, count and share a row; numbers are numbers.
    QStringList counts;
    for (const QJsonValue& row : cells.value(QStringLiteral("类目分布")).toArray()) {
        const QJsonArray values = row.toArray();
        QStringList texts;
        for (int column = 0; column < 3; ++column) {
            const QJsonObject cell = values.at(column).toObject();
            const QString value = cell.value(QLatin1String("v")).toString();
            if (cell.value(QLatin1String("t")).toString() == QLatin1String("n"))
                texts << (column == 2 ? QString::number(value.toDouble() * 100, 'f', 1) + u'%'
                                      : value);
            else
                texts << value;
        }
        counts << texts.join(u' ');
    }
    const QStringList expectedCounts = {
        QStringLiteral("一级类目 数量 占比"),
        QStringLiteral("女装 6 42.9%"),
        QStringLiteral("数码 3 21.4%"),
        QStringLiteral("家居 1 7.1%"),
        QStringLiteral("无类目：类目表里没有 2 14.3%"),
        QStringLiteral("无类目：页面里没有类目 1 7.1%"),
        QStringLiteral("无类目：页面没有打开 1 7.1%"),
        QStringLiteral("合计 14 100.0%"),
        QStringLiteral("  "),
        QStringLiteral("完整类目 数量 占比"),
        QStringLiteral("女装==>连衣裙 4 28.6%"),
        QStringLiteral("数码==>手机 3 21.4%"),
        QStringLiteral("女装==>半身裙 2 14.3%"),
        QStringLiteral("家居==>厨具 1 7.1%"),
        QStringLiteral("无类目：类目表里没有 2 14.3%"),
        QStringLiteral("无类目：页面里没有类目 1 7.1%"),
        QStringLiteral("无类目：页面没有打开 1 7.1%"),
        QStringLiteral("合计 14 100.0%"),
    };
    QCOMPARE(counts, expectedCounts);

    // One native bar chart on the second sheet, of the first block, largest at the top.
    const QJsonObject charts = result.value(QLatin1String("charts")).toObject();
    QCOMPARE(charts.value(first).toArray().size(), 0);
    const QJsonArray chartsThere = charts.value(QStringLiteral("类目分布")).toArray();
    QCOMPARE(chartsThere.size(), 1);
    const QJsonObject chart = chartsThere[0].toObject();
    QCOMPARE(chart.value(QLatin1String("type")).toString(), QStringLiteral("barChart"));
    QCOMPARE(chart.value(QLatin1String("direction")).toString(), QStringLiteral("bar"));
    QVERIFY(chart.value(QLatin1String("reversed")).toBool());
    const QJsonArray series = chart.value(QLatin1String("series")).toArray();
    QCOMPARE(series.size(), 1);
    QCOMPARE(series[0].toObject().value(QLatin1String("categories")).toString(),
             QStringLiteral("'类目分布'!$A$2:$A$7"));
    QCOMPARE(series[0].toObject().value(QLatin1String("values")).toString(),
             QStringLiteral("'类目分布'!$B$2:$B$7"));

    // The CSV file stays the one table.
    const ReadBack text = ReadCsv(csv);
    QVERIFY2(text.problem.isEmpty(), qPrintable(text.problem));
    TableRows csvRows;
    for (const QJsonValue& row : text.result.value(QLatin1String("rows")).toArray()) {
        QStringList texts;
        for (const QJsonValue& cell : row.toArray())
            texts << cell.toString();
        csvRows << texts;
    }
    QCOMPARE(csvRows, expected);
}

void TestBatchGlance::everyColumnAndTheChartStayReadableWhenResized() {
    ResultsWindow* window = runList();
    QVERIFY(window);
    QTableWidget* table = window->table();
    // The default size: every column in view, the long title cut in its middle, whole in its tip.
    CheckColumnsFit(window);
    QCOMPARE(table->textElideMode(), Qt::ElideMiddle);
    const QTableWidgetItem* longTitle = table->item(1, 0);
    QCOMPARE(longTitle->text(), LongTitle);
    QCOMPARE(longTitle->toolTip(), LongTitle);
    QVERIFY(table->horizontalHeader()->sectionSize(0) <
            table->fontMetrics().horizontalAdvance(LongTitle));
    CheckBarsAsDrawn(window->distributionView()->chart());

    for (const QSize size : {QSize(820, 560), QSize(1600, 900)}) {
        window->resize(size);
        QTRY_COMPARE(window->size(), size);
        QCoreApplication::processEvents();
        CheckColumnsFit(window);
        DistributionChart* chart = window->distributionView()->chart();
        for (const DistributionChart::BarLayout& line : chart->barLayout()) {
            QVERIFY(line.label.right() < line.bar.left());
            QVERIFY(line.label.width() > 40);
        }
        CheckBarsAsDrawn(chart);
    }

    // A column the user drags keeps its width when the window changes size again.
    QHeaderView* header = table->horizontalHeader();
    const int before = header->sectionSize(1);
    const int edge = header->sectionViewportPosition(1) + before - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge, y));
    QTest::mouseMove(header->viewport(), QPoint(edge + 60, y));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(edge + 60, y));
    const int dragged = header->sectionSize(1);
    QVERIFY2(dragged > before + 30,
             qPrintable(QStringLiteral("%1 to %2").arg(before).arg(dragged)));
    window->resize(QSize(1300, 800));
    QTRY_COMPARE(window->size(), QSize(1300, 800));
    QCoreApplication::processEvents();
    QCOMPARE(header->sectionSize(1), dragged);
}

LIMU_WIDGETS_TEST_MAIN(TestBatchGlance)

#include "test_batch_glance.moc"
