/*
 * Checks how tables of strings turn into CSV text, tab-separated text and xlsx files. The text
 * builders and the xlsx cell filter are compared with exact strings from data tables. Saved files
 * go into one temporary folder, are read back through ReadXlsx or ReadCsv, and their cells are
 * compared with the rows that went in; a missing reader skips the test instead of failing it. The
 * failure tests look at the returned bool, the error text and what is on disk afterwards.
 */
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

// Three titles wide, which is why the read-back tests pad to 3. The CSV file test also expects the
// bytes of 商 straight after the BOM, so the first title has to keep that first character.
const QStringList kHeader = {QStringLiteral("商品名称"), QStringLiteral("商品类目"),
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

// Qt Test runs the private slots in the order declared. A slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row of it.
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
    void csvFileReadsBackWithBomAndQuoting();

    void saveIntoMissingFolderFailsWithReason_data();
    void saveIntoMissingFolderFailsWithReason();
    void failedXlsxSaveLeavesExistingFileAlone();

private:
    // Shared by the tests and removed together with the test object, so each test needs file names
    // of its own.
    QTemporaryDir dir;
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

// The two formats have their own expected columns because quoting differs by separator. The
// apostrophe is put in before quoting, so it stands inside the quotes.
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
    // A leading tab counts as a formula start in both formats, but only the tab-separated text has
    // to quote it, since there it would split the cell.
    QTest::newRow("tab first") << QStringLiteral("\t=1") << QStringLiteral("'\t=1")
                               << QStringLiteral("\"'\t=1\"");
    QTest::newRow("carriage return first")
        << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"") << QStringLiteral("\"'\r=1\"");
    // Only the first character decides: signs further in change nothing, and neither does an
    // equals sign after a leading blank, as in the next row.
    QTest::newRow("sign inside the text")
        << QStringLiteral("a=b-c") << QStringLiteral("a=b-c") << QStringLiteral("a=b-c");
    QTest::newRow("blank first") << QStringLiteral(" =1") << QStringLiteral(" =1")
                                 << QStringLiteral(" =1");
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
    QTest::newRow("header only") << TableRows{kHeader};
    // Typed as numbers, 0012 would come back as 12, and the 18-digit id is beyond 2^53, so a
    // double would lose its last digits. The formula-like cell must come back without the
    // apostrophe CSV adds, and the one in '7 must survive.
    QTest::newRow("texts a spreadsheet would take for numbers, dates or formulas")
        << TableRows{kHeader,
                     {QStringLiteral("0012"), QStringLiteral("1e5"), QStringLiteral("=SUM(A1:A2)")},
                     {QStringLiteral("652838274938012345"), QStringLiteral("TRUE"),
                      QStringLiteral("2024-05-01")},
                     {QStringLiteral("-0"), QStringLiteral("12%"), QStringLiteral("'7")}};
    QTest::newRow("chinese text, blanks, line breaks and markup characters")
        << TableRows{kHeader,
                     {QStringLiteral("连衣裙女2024新款 夏季"), QStringLiteral("女装==>连衣裙"),
                      QStringLiteral("https://item.taobao.com/item.htm?id=652838274938&ali=1")},
                     {QStringLiteral("  前后空格  "), QStringLiteral("第一行\n第二行"),
                      QStringLiteral("<b>&amp;\"'</b>")}};
    QTest::newRow("blank row and empty cells stay empty")
        << TableRows{kHeader,
                     {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")},
                     {},
                     {QString(), QStringLiteral("家居==>厨具"), QStringLiteral("https://x/?id=3")}};
}

void TestTableExport::xlsxReadsBackAsTheSameTextCells() {
    QFETCH(TableRows, rows);
    // The file is named after the data row, so "header only" is saved as header_only.xlsx. Row
    // names therefore have to be unique and usable as file names.
    const QString path = dir.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')) +
        QStringLiteral(".xlsx"));
    QString error;
    QVERIFY2(SaveTableAsXlsx(rows, path, &error), qPrintable(error));

    const ReadBack back = ReadXlsx(path);
    // Has to come before the check of problem: that text also holds the reason for a missing
    // reader, which would otherwise count as a failure.
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QCOMPARE(back.result.value(QLatin1String("sheets")).toArray().size(), 1);
    QStringList nonStringCells;
    // Short rows are expected at full width, so {} must read back as three empty cells. This call
    // also fills nonStringCells, so the next check only means something after it.
    QCOMPARE(XlsxCells(back.result, &nonStringCells), Padded(rows, 3));
    QCOMPARE(nonStringCells, QStringList());
}

void TestTableExport::xlsxCellTextKeepsWhatXmlHolds_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("non-characters dropped") << QStringLiteral("a\uFFFEb\uFFFFc") << "abc";
    QTest::newRow("NUL dropped, the rest kept")
        << QString(QStringLiteral("a") + QChar(0) + u'b') << "ab";
    // The literal is split because a hex escape takes every hex digit that follows: joined, \x01
    // and a would be read as the single escape \x01a, and \x1F would swallow the b.
    QTest::newRow("control characters dropped") << QStringLiteral("\x01"
                                                                  "a\x08\x0B\x0C\x1F"
                                                                  "b")
                                                << "ab";
    QTest::newRow("tab, line feed and carriage return kept")
        << QStringLiteral("a\tb\nc\rd") << "a\tb\nc\rd";
    // Three ways to lack a partner: a low surrogate at the start, a high one followed by an
    // ordinary letter, and a high one at the end.
    QTest::newRow("surrogates without partner dropped")
        << QString(QChar(0xDC00) + QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") +
                   QChar(0xD800))
        << "ab";
    QTest::newRow("surrogate pair kept") << QStringLiteral("😀") << QStringLiteral("😀");
    // Spreadsheet readers take _x0041_ for an escaped A. Writing the leading underscore as _x005F_
    // makes them give back the seven characters as typed.
    QTest::newRow("escape-like text escaped") << "_x0041_"
                                              << "_x005F_x0041_";
    // Without a second escape this text would read back as a_b.
    QTest::newRow("escaped underscore escaped") << "a_x005F_b"
                                                << "a_x005F_x005F_b";
    // Adjacent sequences are escaped separately, and lower-case hex digits count as well as
    // upper-case ones.
    QTest::newRow("every one") << "_x00e9__x00E9_"
                               << "_x005F_x00e9__x005F_x00E9_";
    // Three digits, a G among the digits and a capital X each fail to form an escape, so nothing
    // is changed.
    QTest::newRow("not four hex digits") << "_x004_ _x00G1_ _X0041_"
                                         << "_x004_ _x00G1_ _X0041_";
}

void TestTableExport::xlsxCellTextKeepsWhatXmlHolds() {
    QFETCH(QString, cell);
    QFETCH(QString, written);
    QCOMPARE(XlsxCellText(cell), written);
}

void TestTableExport::xlsxDropsWhatXmlCannotHoldAndKeepsEveryRow() {
    const QChar nul(0);
    const QChar highAlone(0xD800);
    const QChar lowAlone(0xDC00);
    const TableRows rows = {
        kHeader,
        {QStringLiteral("甲\uFFFE乙"), QStringLiteral("a\uFFFFb"),
         QStringLiteral("前") + nul + QStringLiteral("后")},
        {QStringLiteral("控\x01制\x1F符\x0B"),
         QStringLiteral("x") + highAlone + QStringLiteral("y"),
         lowAlone + QStringLiteral("z") + highAlone},
        {QStringLiteral("_x0041_ stays text"), QStringLiteral("😀"), QStringLiteral("tab\tline\n")},
        {QStringLiteral("最后一行"), QStringLiteral("女装==>连衣裙"),
         QStringLiteral("https://x/?id=9")}};
    // Same rows and columns as above with only the unholdable characters gone. The _x0041_ cell is
    // unchanged because the reader undoes the escape, and the last row shows that writing went on
    // after the odd cells.
    const TableRows kept = {
        kHeader,
        {QStringLiteral("甲乙"), QStringLiteral("ab"), QStringLiteral("前后")},
        {QStringLiteral("控制符"), QStringLiteral("xy"), QStringLiteral("z")},
        {QStringLiteral("_x0041_ stays text"), QStringLiteral("😀"), QStringLiteral("tab\tline\n")},
        {QStringLiteral("最后一行"), QStringLiteral("女装==>连衣裙"),
         QStringLiteral("https://x/?id=9")}};
    const QString path = dir.filePath(QStringLiteral("unholdable.xlsx"));
    QString error;
    QVERIFY2(SaveTableAsXlsx(rows, path, &error), qPrintable(error));

    const ReadBack back = ReadXlsx(path);
    if (back.readerMissing)
        QSKIP(qPrintable(back.problem));
    QVERIFY2(back.problem.isEmpty(), qPrintable(back.problem));
    QStringList nonStringCells;
    QCOMPARE(XlsxCells(back.result, &nonStringCells), kept);
    QCOMPARE(nonStringCells, QStringList());
}

void TestTableExport::csvFileReadsBackWithBomAndQuoting() {
    const TableRows rows = {kHeader,
                            {QStringLiteral("标题,带逗号"), QStringLiteral("说\"好\""),
                             QStringLiteral("https://item.taobao.com/item.htm?id=0012")},
                            {},
                            {QStringLiteral("多行\r\n标题"), QString(), QStringLiteral("x\ny")}};
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    QString error;
    QVERIFY2(SaveTableAsCsv(rows, path, &error), qPrintable(error));
    // The raw bytes are checked before the reader is started, so the BOM and the final line end
    // are tested even where the read-back is skipped.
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
    // The subfolder is never created, so both savers must refuse, name the full path in the error
    // and leave nothing behind.
    const QString path = dir.filePath(QStringLiteral("no such folder/table.out"));
    QString error;
    const bool saved =
        xlsx ? SaveTableAsXlsx({kHeader}, path, &error) : SaveTableAsCsv({kHeader}, path, &error);
    QVERIFY(!saved);
    QVERIFY2(error.contains(QStringLiteral("文件夹不存在")), qPrintable(error));
    QVERIFY(error.contains(path));
    QVERIFY(!QFile::exists(path));
}

void TestTableExport::failedXlsxSaveLeavesExistingFileAlone() {
    const QString path = dir.filePath(QStringLiteral("kept.xlsx"));
    {
        // The inner scope closes the file, so its content is on disk before the save is tried.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier file");
    }
    // An xlsx cell holds at most 32,767 characters, so 40,000 must be refused. The error counts
    // from 1 and includes the header, hence row 2, column 1.
    const TableRows rows = {kHeader, {QString(40000, QLatin1Char('x'))}};
    QString error;
    QVERIFY(!SaveTableAsXlsx(rows, path, &error));
    QVERIFY2(error.contains(QStringLiteral("第 2 行第 1 列")), qPrintable(error));
    // A failed save may neither empty, replace nor remove the file that was there.
    QCOMPARE(FileBytes(path), QByteArray("earlier file"));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTableExport)
#include "test_table_export.moc"
