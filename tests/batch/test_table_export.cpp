#include "batch/sheet_text.h"
#include "batch/table_export.h"
#include "batch/xlsx_cell_text.h"
#include "tests/batch/python_read_back.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace limu;
using namespace limu::test;

namespace {

const QStringList Header = {QStringLiteral("商品名称"), QStringLiteral("商品类目"),
                            QStringLiteral("商品网址")};

// Works on its own copy and only lengthens: {} at width 3 becomes three empty cells, while a row
// already that wide stays as it is.
TableRows Padded(TableRows rows, qsizetype width) {
    for (QStringList& row : rows)
        while (row.size() < width)
            row.append(QString());
    return rows;
}

// The cells as openpyxl read them; every cell that holds anything must be a string cell.
TableRows XlsxCells(const QJsonObject& result, QStringList* nonStringCells) {
    TableRows rows;
    const QJsonArray sheetRows = result.value(QLatin1String("rows")).toArray();
    for (const QJsonValue& sheetRow : sheetRows) {
        QStringList cells;
        for (const QJsonValue& cell : sheetRow.toArray()) {
            const QJsonObject object = cell.toObject();
            cells.append(object.value(QLatin1String("v")).toString());
            // A null stands for a blank cell: it has no type to check and becomes an empty string.
            // For a cell of another type an entry is added even if its value is no JSON string and
            // toString() gives an empty text, so the list still shows it.
            if (!cell.isNull() && object.value(QLatin1String("t")).toString() != QLatin1String("s"))
                nonStringCells->append(object.value(QLatin1String("v")).toString());
        }
        rows.append(cells);
    }
    return rows;
}

// CSV carries no cell types, so unlike XlsxCells there is nothing to collect besides the texts.
TableRows CsvCells(const QJsonObject& result) {
    TableRows rows;
    for (const QJsonValue& row : result.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

// A file that can't be opened gives the same empty result as an empty file; callers compare with
// content that is not empty, so both cases fail there.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTableExport : public QObject {
    Q_OBJECT
private slots:
    void csvTextQuotesAndPadsLikeRfc4180_data();
    void csvTextQuotesAndPadsLikeRfc4180();
    void tabTextQuotesOnlyWhatWouldSplitACell_data();
    void tabTextQuotesOnlyWhatWouldSplitACell();
    void formulaLikeCellsBeginWithAnApostropheInCsvAndCopiedText_data();
    void formulaLikeCellsBeginWithAnApostropheInCsvAndCopiedText();

    void xlsxReadsBackAsTheSameTextCells_data();
    void xlsxReadsBackAsTheSameTextCells();
    void xlsxCellTextKeepsWhatXmlHolds_data();
    void xlsxCellTextKeepsWhatXmlHolds();
    void xlsxDropsWhatXmlCannotHoldAndKeepsEveryRow();
    void overlongXlsxCellIsCutWithAMarkAndTheRestIsSaved();
    void csvFileReadsBackWithBomAndQuoting();

    void saveIntoMissingFolderFailsWithReason_data();
    void saveIntoMissingFolderFailsWithReason();
    void failedXlsxSaveLeavesExistingFileAlone();
    void emptyDistributionSheetHasItsTotalsAndNoChart();

private:
    QTemporaryDir dir_;
};

void TestTableExport::csvTextQuotesAndPadsLikeRfc4180_data() {
    QTest::addColumn<TableRows>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain cells") << TableRows{{QStringLiteral("a"), QStringLiteral("类目")}}
                                 << QStringLiteral("a,类目\r\n");
    QTest::newRow("comma quoted") << TableRows{{QStringLiteral("a,b"), QStringLiteral("c")}}
                                  << QStringLiteral("\"a,b\",c\r\n");
    // The two inner quotes are doubled first and the cell is then wrapped, so the text ends in
    // three quotes: two for the last inner one and one that closes the cell.
    QTest::newRow("quotes doubled")
        << TableRows{{QStringLiteral("说\"好\"")}} << QStringLiteral("\"说\"\"好\"\"\"\r\n");
    QTest::newRow("line feed quoted")
        << TableRows{{QStringLiteral("a\nb")}} << QStringLiteral("\"a\nb\"\r\n");
    QTest::newRow("carriage return quoted")
        << TableRows{{QStringLiteral("a\rb")}} << QStringLiteral("\"a\rb\"\r\n");
    QTest::newRow("blanks kept unquoted")
        << TableRows{{QStringLiteral(" a ")}} << QStringLiteral(" a \r\n");
    // The widest row sets the number of cells: with three in the first row, {} becomes two bare
    // commas and {x} becomes x followed by two.
    QTest::newRow("blank and short rows padded to the widest")
        << TableRows{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                     {},
                     {QStringLiteral("x")}}
        << QStringLiteral("a,b,c\r\n,,\r\nx,,\r\n");
    QTest::newRow("no rows") << TableRows{} << QString();
}

void TestTableExport::csvTextQuotesAndPadsLikeRfc4180() {
    QFETCH(TableRows, rows);
    QFETCH(QString, text);
    QCOMPARE(CsvText(rows), text);
}

// Unlike CSV, rows end in a lone line feed and a comma is ordinary text; a tab, a line feed or a
// quote is what brings quoting here.
void TestTableExport::tabTextQuotesOnlyWhatWouldSplitACell_data() {
    QTest::addColumn<TableRows>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("block of cells")
        << TableRows{{QStringLiteral("a"), QStringLiteral("b")}, {QString(), QStringLiteral("d")}}
        << QStringLiteral("a\tb\n\td\n");
    QTest::newRow("comma left alone")
        << TableRows{{QStringLiteral("a,b")}} << QStringLiteral("a,b\n");
    QTest::newRow("tab quoted") << TableRows{{QStringLiteral("a\tb")}}
                                << QStringLiteral("\"a\tb\"\n");
    QTest::newRow("line feed quoted")
        << TableRows{{QStringLiteral("a\nb")}} << QStringLiteral("\"a\nb\"\n");
    QTest::newRow("quote doubled")
        << TableRows{{QStringLiteral("5\"")}} << QStringLiteral("\"5\"\"\"\n");
}

void TestTableExport::tabTextQuotesOnlyWhatWouldSplitACell() {
    QFETCH(TableRows, rows);
    QFETCH(QString, text);
    QCOMPARE(TabText(rows), text);
}

void TestTableExport::formulaLikeCellsBeginWithAnApostropheInCsvAndCopiedText_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("tab");
    // Titles are written by anyone who sells: a spreadsheet must read them as text.
    QTest::newRow("equals sign")
        << QStringLiteral("=HYPERLINK(\"http://x/\",\"点我\")")
        << QStringLiteral("\"'=HYPERLINK(\"\"http://x/\"\",\"\"点我\"\")\"")
        << QStringLiteral("\"'=HYPERLINK(\"\"http://x/\"\",\"\"点我\"\")\"");
    QTest::newRow("plus sign") << QStringLiteral("+1+2") << QStringLiteral("'+1+2")
                               << QStringLiteral("'+1+2");
    QTest::newRow("minus sign") << QStringLiteral("-2+3") << QStringLiteral("'-2+3")
                                << QStringLiteral("'-2+3");
    QTest::newRow("at sign") << QStringLiteral("@SUM(A1)") << QStringLiteral("'@SUM(A1)")
                             << QStringLiteral("'@SUM(A1)");
    QTest::newRow("tab first") << QStringLiteral("\t=1") << QStringLiteral("'\t=1")
                               << QStringLiteral("\"'\t=1\"");
    QTest::newRow("carriage return first")
        << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"") << QStringLiteral("\"'\r=1\"");
    QTest::newRow("sign inside the text")
        << QStringLiteral("a=b-c") << QStringLiteral("a=b-c") << QStringLiteral("a=b-c");
    QTest::newRow("blank first") << QStringLiteral(" =1") << QStringLiteral(" =1")
                                 << QStringLiteral(" =1");
    // Full-width signs, as a Chinese input method types them, begin no formula: LibreOffice
    // Calc in a zh-CN setting opens them as text, and Excel takes only the ASCII signs for a
    // formula's start. They stay as they are.
    for (const QString& fullWidth : {QStringLiteral("＝1+1"), QStringLiteral("＋1+2"),
                                     QStringLiteral("－2+3"), QStringLiteral("＠SUM(A1)")})
        QTest::newRow(qPrintable(QStringLiteral("full-width ") + fullWidth.front()))
            << fullWidth << fullWidth << fullWidth;
}

// The data rows hold just the cell's own text; it is placed in the second column, and the
// separator and line end are added here.
void TestTableExport::formulaLikeCellsBeginWithAnApostropheInCsvAndCopiedText() {
    QFETCH(QString, cell);
    QFETCH(QString, csv);
    QFETCH(QString, tab);
    const TableRows rows = {{QStringLiteral("x"), cell}};
    QCOMPARE(CsvText(rows), QStringLiteral("x,") + csv + QStringLiteral("\r\n"));
    QCOMPARE(TabText(rows), QStringLiteral("x\t") + tab + QStringLiteral("\n"));
}

void TestTableExport::xlsxReadsBackAsTheSameTextCells_data() {
    QTest::addColumn<TableRows>("rows");
    QTest::newRow("header only") << TableRows{Header};
    QTest::newRow("texts a spreadsheet would take for numbers, dates or formulas")
        << TableRows{Header,
                     {QStringLiteral("0012"), QStringLiteral("1e5"), QStringLiteral("=SUM(A1:A2)")},
                     {QStringLiteral("652838274938012345"), QStringLiteral("TRUE"),
                      QStringLiteral("2024-05-01")},
                     {QStringLiteral("-0"), QStringLiteral("12%"), QStringLiteral("'7")}};
    QTest::newRow("chinese text, blanks, line breaks and markup characters")
        << TableRows{Header,
                     {QStringLiteral("连衣裙女2024新款 夏季"), QStringLiteral("女装==>连衣裙"),
                      QStringLiteral("https://item.taobao.com/item.htm?id=652838274938&ali=1")},
                     {QStringLiteral("  前后空格  "), QStringLiteral("第一行\n第二行"),
                      QStringLiteral("<b>&amp;\"'</b>")}};
    QTest::newRow("blank row and empty cells stay empty")
        << TableRows{Header,
                     {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")},
                     {},
                     {QString(), QStringLiteral("家居==>厨具"), QStringLiteral("https://x/?id=3")}};
}

void TestTableExport::xlsxReadsBackAsTheSameTextCells() {
    QFETCH(TableRows, rows);
    const QString path = dir_.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
        QStringLiteral(".xlsx"));
    const TableSaveResult save = SaveTableAsXlsx(rows, path);
    QVERIFY2(save.saved(), qPrintable(save.error));

    const ReadBack back = ReadXlsx(path);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QCOMPARE(back.result.value(QLatin1String("sheets")).toArray().size(), 1);
    QStringList nonStringCells;
    QCOMPARE(XlsxCells(back.result, &nonStringCells), Padded(rows, 3));
    QCOMPARE(nonStringCells, QStringList());
}

void TestTableExport::xlsxCellTextKeepsWhatXmlHolds_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("cut");
    QTest::newRow("non-characters dropped") << QStringLiteral("a\uFFFEb\uFFFFc") << "abc" << false;
    QTest::newRow("NUL dropped, the rest kept")
        << QString(QStringLiteral("a") + QChar(0) + u'b') << "ab" << false;
    QTest::newRow("control characters dropped") << QStringLiteral("\x01"
                                                                  "a\x08\x0B\x0C\x1F"
                                                                  "b")
                                                << "ab" << false;
    QTest::newRow("tab, line feed and carriage return kept")
        << QStringLiteral("a\tb\nc\rd") << "a\tb\nc\rd" << false;
    QTest::newRow("surrogates without partner dropped")
        << QString(QChar(0xDC00) + QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") +
                   QChar(0xD800))
        << "ab" << false;
    QTest::newRow("surrogate pair kept") << QStringLiteral("😀") << QStringLiteral("😀") << false;
    QTest::newRow("escape-like text escaped") << "_x0041_"
                                              << "_x005F_x0041_" << false;
    QTest::newRow("escaped underscore escaped") << "a_x005F_b"
                                                << "a_x005F_x005F_b" << false;
    QTest::newRow("every one") << "_x00e9__x00E9_"
                               << "_x005F_x00e9__x005F_x00E9_" << false;
    QTest::newRow("not four hex digits") << "_x004_ _x00G1_ _X0041_"
                                         << "_x004_ _x00G1_ _X0041_" << false;
    // Cut to the limit, UTF-16 units counted, with the mark at the end.
    const QString mark = XlsxCutMark();
    const qsizetype room = XlsxCellLimit - mark.size();
    QTest::newRow("at the limit kept whole")
        << QString(XlsxCellLimit, u'a') << QString(XlsxCellLimit, u'a') << false;
    QTest::newRow("one over the limit cut")
        << QString(XlsxCellLimit + 1, u'a') << QString(room, u'a') + mark << true;
    QTest::newRow("limit counted after dropping")
        << QString(XlsxCellLimit, u'a') + QChar(0) << QString(XlsxCellLimit, u'a') << false;
    QTest::newRow("surrogate pair across the cut left out whole")
        << QString(room - 1, u'a') + QStringLiteral("😀bbbbbbbbbb") << QString(room - 1, u'a') + mark
        << true;
    QTest::newRow("surrogate pair just fitting kept")
        << QString(room - 2, u'a') + QStringLiteral("😀bbbbbbbbbb")
        << QString(room - 2, u'a') + QStringLiteral("😀") + mark << true;
    // The limit holds for the text as written, escapes included: 13 units a pattern, and the
    // room left after the last whole one (room % 13 is 1) takes the next one's first character.
    QTest::newRow("escapes counted") << QStringLiteral("_x0041_").repeated(4681)
                                     << QStringLiteral("_x005F_x0041_").repeated(room / 13) +
                                            QStringLiteral("_x0041_").left(room % 13) + mark
                                     << true;
    QTest::newRow("escape split by the cut is no escape")
        << QString(room - 3, u'a') + QStringLiteral("_x0041_")
        << QString(room - 3, u'a') + QStringLiteral("_x0") + mark << true;
}

void TestTableExport::xlsxCellTextKeepsWhatXmlHolds() {
    QFETCH(QString, cell);
    QFETCH(QString, written);
    QFETCH(bool, cut);
    const XlsxCell text = XlsxCellText(cell);
    QCOMPARE(text.text.size(), written.size());
    QCOMPARE(text.text, written);
    QCOMPARE(text.cut, cut);
}

void TestTableExport::xlsxDropsWhatXmlCannotHoldAndKeepsEveryRow() {
    const QChar nul(0);
    const QChar highAlone(0xD800);
    const QChar lowAlone(0xDC00);
    const TableRows rows = {
        Header,
        {QStringLiteral("甲\uFFFE乙"), QStringLiteral("a\uFFFFb"),
         QStringLiteral("前") + nul + QStringLiteral("后")},
        {QStringLiteral("控\x01制\x1F符\x0B"),
         QStringLiteral("x") + highAlone + QStringLiteral("y"),
         lowAlone + QStringLiteral("z") + highAlone},
        {QStringLiteral("_x0041_ stays text"), QStringLiteral("😀"), QStringLiteral("tab\tline\n")},
        {QStringLiteral("最后一行"), QStringLiteral("女装==>连衣裙"),
         QStringLiteral("https://x/?id=9")}};
    const TableRows kept = {
        Header,
        {QStringLiteral("甲乙"), QStringLiteral("ab"), QStringLiteral("前后")},
        {QStringLiteral("控制符"), QStringLiteral("xy"), QStringLiteral("z")},
        {QStringLiteral("_x0041_ stays text"), QStringLiteral("😀"), QStringLiteral("tab\tline\n")},
        {QStringLiteral("最后一行"), QStringLiteral("女装==>连衣裙"),
         QStringLiteral("https://x/?id=9")}};
    const QString path = dir_.filePath(QStringLiteral("unholdable.xlsx"));
    const TableSaveResult save = SaveTableAsXlsx(rows, path);
    QVERIFY2(save.saved(), qPrintable(save.error));

    const ReadBack back = ReadXlsx(path);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QStringList nonStringCells;
    QCOMPARE(XlsxCells(back.result, &nonStringCells), kept);
    QCOMPARE(nonStringCells, QStringList());
}

void TestTableExport::overlongXlsxCellIsCutWithAMarkAndTheRestIsSaved() {
    const QString mark = XlsxCutMark();
    const QString emoji = QStringLiteral("😀");
    const QString atLimit(XlsxCellLimit, u'y');
    // 20,000 characters but 40,000 UTF-16 units: over the limit as Excel counts.
    const QString wide = emoji.repeated(20000);
    const TableRows rows = {
        Header,
        {QString(40000, u'x'), QStringLiteral("女装==>连衣裙"),
         QStringLiteral("https://item.taobao.com/item.htm?id=1")},
        {atLimit, wide, QStringLiteral("https://item.taobao.com/item.htm?id=2")},
        {QStringLiteral("最后一行"), QStringLiteral("家居==>厨具"),
         QStringLiteral("https://item.taobao.com/item.htm?id=3")}};
    TableRows kept = rows;
    kept[1][0] = QString(XlsxCellLimit - mark.size(), u'x') + mark;
    // The last whole character that fits: no surrogate pair is split.
    kept[2][1] = emoji.repeated((XlsxCellLimit - mark.size()) / 2) + mark;
    const QString path = dir_.filePath(QStringLiteral("overlong.xlsx"));
    const TableSaveResult save = SaveTableAsXlsx(rows, path);
    QVERIFY2(save.saved(), qPrintable(save.error));
    QCOMPARE(save.cutCells, 2);

    const ReadBack back = ReadXlsx(path);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QStringList nonStringCells;
    const TableRows cells = XlsxCells(back.result, &nonStringCells);
    QCOMPARE(cells.size(), kept.size());
    for (qsizetype row = 0; row < kept.size(); ++row) {
        for (qsizetype column = 0; column < kept.at(row).size(); ++column) {
            const QString& cell = cells.at(row).value(column);
            QVERIFY2(cell == kept.at(row).at(column),
                     qPrintable(QStringLiteral("row %1, column %2: %3 units, ending in %4")
                                    .arg(row + 1)
                                    .arg(column + 1)
                                    .arg(cell.size())
                                    .arg(cell.right(8))));
        }
    }
    QCOMPARE(nonStringCells, QStringList());
}

void TestTableExport::csvFileReadsBackWithBomAndQuoting() {
    const TableRows rows = {Header,
                            {QStringLiteral("标题,带逗号"), QStringLiteral("说\"好\""),
                             QStringLiteral("https://item.taobao.com/item.htm?id=0012")},
                            {},
                            {QStringLiteral("多行\r\n标题"), QString(), QStringLiteral("x\ny")}};
    const QString path = dir_.filePath(QStringLiteral("table.csv"));
    const TableSaveResult save = SaveTableAsCsv(rows, path);
    QVERIFY2(save.saved(), qPrintable(save.error));
    const QByteArray bytes = FileBytes(path);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF\xE5\x95\x86")); // BOM, then 商 in UTF-8
    QVERIFY(bytes.endsWith("\r\n"));

    const ReadBack back = ReadCsv(path);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QCOMPARE(back.result.value(QLatin1String("bom")).toBool(), true);
    QCOMPARE(CsvCells(back.result), Padded(rows, 3));
}

void TestTableExport::saveIntoMissingFolderFailsWithReason_data() {
    QTest::addColumn<bool>("xlsx");
    QTest::newRow("xlsx") << true;
    QTest::newRow("csv") << false;
}

void TestTableExport::saveIntoMissingFolderFailsWithReason() {
    QFETCH(bool, xlsx);
    const QString path = dir_.filePath(QStringLiteral("no such folder/table.out"));
    const TableSaveResult save =
        xlsx ? SaveTableAsXlsx({Header}, path) : SaveTableAsCsv({Header}, path);
    QVERIFY(!save.saved());
    QVERIFY2(save.error.contains(QStringLiteral("文件夹不存在")), qPrintable(save.error));
    QVERIFY(save.error.contains(path));
    QVERIFY(!QFile::exists(path));
}

void TestTableExport::failedXlsxSaveLeavesExistingFileAlone() {
    const QString path = dir_.filePath(QStringLiteral("kept.xlsx"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier file");
    }
    // One column more than a worksheet has.
    QStringList tooWide(16385);
    tooWide.last() = QStringLiteral("x");
    const TableRows rows = {Header, tooWide};
    const TableSaveResult save = SaveTableAsXlsx(rows, path);
    QVERIFY(!save.saved());
    QVERIFY2(save.error.contains(QStringLiteral("第 2 行第 16385 列超出 Excel 工作表的范围")),
             qPrintable(save.error));
    QCOMPARE(FileBytes(path), QByteArray("earlier file"));
}

void TestTableExport::emptyDistributionSheetHasItsTotalsAndNoChart() {
    // A run that processed nothing: the counts sheet is there, with nothing to chart.
    const TableRows rows = {Header};
    const QString path = dir_.filePath(QStringLiteral("empty-distribution.xlsx"));
    const TableSaveResult save = SaveTableAsXlsx(rows, path, DistributeCategories(rows));
    QVERIFY2(save.saved(), qPrintable(save.error));
    const ReadBack back = ReadXlsxBook(path);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    const QJsonArray sheets = back.result.value(QLatin1String("sheets")).toArray();
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[1].toString(), QStringLiteral("类目分布"));
    QStringList cells;
    const QJsonArray sheetRows =
        back.result.value(QLatin1String("cells")).toObject().value(sheets[1].toString()).toArray();
    for (const QJsonValue& row : sheetRows)
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toObject().value(QLatin1String("v")).toString();
    QCOMPARE(cells, (QStringList{QStringLiteral("一级类目"), QStringLiteral("数量"),
                                 QStringLiteral("占比"), QStringLiteral("合计"),
                                 QStringLiteral("0"), QStringLiteral("0"), QString(), QString(),
                                 QString(), QStringLiteral("完整类目"), QStringLiteral("数量"),
                                 QStringLiteral("占比"), QStringLiteral("合计"),
                                 QStringLiteral("0"), QStringLiteral("0")}));
    const QJsonObject charts = back.result.value(QLatin1String("charts")).toObject();
    QCOMPARE(charts.value(sheets[1].toString()).toArray().size(), 0);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTableExport)
#include "test_table_export.moc"
