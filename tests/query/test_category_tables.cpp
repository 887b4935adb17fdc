#include "query/category_tables.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "tests/support/category_tree.h"
#include "tests/support/gbk_storable.h"
#include "tests/support/shared_data.h"
#include "text/gbk.h"

#include <QFile>
#include <QHash>
#include <QTest>
#include <vector>

using namespace limu;
using namespace limu::test;
namespace tf = limu::table_format;

namespace {

// Gives a prefix the form in which the table stores it. Plain text could hold the very letters
// that mark keys and record starts.
QString Prefix(const QString& plain) {
    const EncodedText encoded = EncodeTableText(plain, TableTextKind::Prefix);
    Q_ASSERT(encoded.ok);
    return encoded.text;
}

// A leaf table and the prefix table its keys refer to. Keys start again at 1 in each pair, so a
// leaf table can be read only with its own partner.
struct SmallTables {
    QString prefixTable;
    QString leafTable;
};

} // namespace

class TestCategoryTables : public QObject {
    Q_OBJECT
private slots:
    void leafRecordIsFoundByItsExactKey_data();
    void leafRecordIsFoundByItsExactKey();
    void prefixIsReadUpToTheNextRecord_data();
    void prefixIsReadUpToTheNextRecord();
    void pathShowsLevelMarksAsArrows_data();
    void pathShowsLevelMarksAsArrows();
    void everyLeafOfTheRealTreeResolvesThroughGbkTables();
};

// A record runs from one separator to the next: in "篼123*i5dXX篼" the id is 123, the prefix key
// stands between i and d, and the leaf is XX. A record with no separator after it is found but not
// complete.
void TestCategoryTables::leafRecordIsFoundByItsExactKey_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("prefixKey");
    QTest::addColumn<QString>("leafText");
    const QString twoRecords = QStringLiteral("splm2篼123*i5dXX篼12*i7dYY篼");
    QTest::newRow("12 after 123") << twoRecords << QStringLiteral("12") << true << true
                                  << QStringLiteral("7") << QStringLiteral("YY");
    QTest::newRow("123 before 12") << twoRecords << QStringLiteral("123") << true << true
                                   << QStringLiteral("5") << QStringLiteral("XX");
    QTest::newRow("1 matches neither")
        << twoRecords << QStringLiteral("1") << false << false << QString() << QString();
    // "23*" does occur inside "123*". Only the separator required in front of the id keeps it from
    // matching.
    QTest::newRow("23 is no record start")
        << twoRecords << QStringLiteral("23") << false << false << QString() << QString();
    // The end of the leaf's text is unknown here and could be cut off, so neither the key nor the
    // text is given out.
    QTest::newRow("last record without separator")
        << QStringLiteral("篼5*i1dA篼12*i7dYY") << QStringLiteral("12") << true << false
        << QString() << QString();
    QTest::newRow("no prefix key start") << QStringLiteral("篼12*dYY篼") << QStringLiteral("12")
                                         << true << true << QString() << QStringLiteral("YY");
    QTest::newRow("empty prefix key") << QStringLiteral("篼12*idYY篼") << QStringLiteral("12")
                                      << true << true << QString() << QStringLiteral("YY");
    // The first d ends the key even though no i came before it. The key is empty, and the later i
    // and d belong to the leaf.
    QTest::newRow("key end before key start")
        << QStringLiteral("篼12*dXiYdZ篼") << QStringLiteral("12") << true << true << QString()
        << QStringLiteral("XiYdZ");
    QTest::newRow("no key end: the whole body is the leaf")
        << QStringLiteral("篼12*iabc篼") << QStringLiteral("12") << true << true << QString()
        << QStringLiteral("*iabc");
    // Only the first i and the first d of the body are marks. After "7" the rest, "video", is
    // taken whole, including its own i and d.
    QTest::newRow("leaf may hold i and d")
        << QStringLiteral("篼12*i7dvideo篼") << QStringLiteral("12") << true << true
        << QStringLiteral("7") << QStringLiteral("video");
    // With no key end the whole body counts as the leaf, and the body begins at the star. An empty
    // record therefore gives "*", not an empty text.
    QTest::newRow("empty record body after the key")
        << QStringLiteral("篼12*篼") << QStringLiteral("12") << true << true << QString()
        << QStringLiteral("*");
    // The search text for an empty id is the separator followed directly by the star, which
    // matches the second record but not "篼12*".
    QTest::newRow("empty id has the key of separator and star")
        << QStringLiteral("篼12*i1dA篼*i2dB篼") << QString() << true << true << QStringLiteral("2")
        << QStringLiteral("B");
    QTest::newRow("empty id without such a record")
        << twoRecords << QString() << false << false << QString() << QString();
    QTest::newRow("empty part") << QString() << QStringLiteral("12") << false << false << QString()
                                << QString();
}

void TestCategoryTables::leafRecordIsFoundByItsExactKey() {
    QFETCH(QString, part);
    QFETCH(QString, id);
    QFETCH(bool, found);
    QFETCH(bool, complete);
    QFETCH(QString, prefixKey);
    QFETCH(QString, leafText);
    // All four fields are compared in each row, so a failed search must also leave the key and the
    // text empty.
    const LeafRecord record = FindLeafRecord(part, id);
    QCOMPARE(record.found, found);
    QCOMPARE(record.complete, complete);
    QCOMPARE(record.prefixKey, prefixKey);
    QCOMPARE(record.leafText, leafText);
}

void TestCategoryTables::prefixIsReadUpToTheNextRecord_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("prefix");
    const QString women = QStringLiteral("女装/女士精品^");
    // Key 12 stands before key 1, so that a search for 1 which ignores the key's end would stop at
    // the wrong record. The i at the end closes the last record.
    const QString table = QStringLiteral("splm1") + QStringLiteral("i12d") + Prefix(women) +
                          QStringLiteral("i1d") + Prefix(QStringLiteral("影音电器^")) +
                          QStringLiteral("i");
    QTest::newRow("first record") << table << QStringLiteral("12") << women;
    QTest::newRow("1 does not match 12")
        << table << QStringLiteral("1") << QStringLiteral("影音电器^");
    QTest::newRow("missing key") << table << QStringLiteral("2") << QString();
    QTest::newRow("empty key without such a record") << table << QString() << QString();
    QTest::newRow("empty key with such a record")
        << QStringLiteral("idi") << QString() << QString();
    // A prefix counts only when another record start follows it. Without one, nothing is returned,
    // even though the text itself is whole.
    QTest::newRow("last record without a following start")
        << QStringLiteral("i5d") + Prefix(women) << QStringLiteral("5") << QString();
    QTest::newRow("empty prefix text")
        << QStringLiteral("i5di") << QStringLiteral("5") << QString();
    // The "di" is not one unit: d belongs to the escape mark before it and decodes to a plain d,
    // while i is the start that closes the record.
    QTest::newRow("escaped characters decoded")
        << QStringLiteral("i5d") + QChar(tf::EscapeMark) + QStringLiteral("di")
        << QStringLiteral("5") << QStringLiteral("d");
    QTest::newRow("malformed prefix text decodes to nothing")
        << QStringLiteral("i5d") + QChar(char16_t(0x7FFF)) + QStringLiteral("i")
        << QStringLiteral("5") << QString();
    QTest::newRow("empty table") << QString() << QStringLiteral("5") << QString();
}

void TestCategoryTables::prefixIsReadUpToTheNextRecord() {
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QString, prefix);
    // LookupPrefix returns just a text, so a missing key, an unfinished record and a malformed
    // prefix all look alike to its caller: empty.
    QCOMPARE(LookupPrefix(table, key), prefix);
}

void TestCategoryTables::pathShowsLevelMarksAsArrows_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("path");
    QTest::newRow("two levels") << QStringLiteral("女装/女士精品^") << QStringLiteral("连衣裙")
                                << QStringLiteral("女装/女士精品==>连衣裙");
    QTest::newRow("four levels") << QStringLiteral("影音电器^音箱/音响^桌面音响/音箱^")
                                 << QStringLiteral("组合音响")
                                 << QStringLiteral(
                                        "影音电器==>音箱/音响==>桌面音响/音箱==>组合音响");
    // The mark is replaced throughout the joined text, not only in the prefix.
    QTest::newRow("mark in the leaf too")
        << QStringLiteral("a^") << QStringLiteral("b^c") << QStringLiteral("a==>b==>c");
    // With an empty prefix no arrow is put in front. The arrows come from the marks alone, not
    // from the joining.
    QTest::newRow("leaf alone") << QString() << QStringLiteral("手机") << QStringLiteral("手机");
    QTest::newRow("nothing") << QString() << QString() << QString();
}

void TestCategoryTables::pathShowsLevelMarksAsArrows() {
    QFETCH(QString, prefix);
    QFETCH(QString, leaf);
    QFETCH(QString, path);
    QCOMPARE(CategoryPathText(prefix, leaf), path);
}

// Encodes the marketplace's whole tree into small table pairs as a producer would (GBK files,
// "^" after every parent level), carries them through GBK and resolves every leaf back.
void TestCategoryTables::everyLeafOfTheRealTreeResolvesThroughGbkTables() {
    QFile file(SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt"));
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("The shared reference data (itemcats-2020-07-27.txt) is not available.");
    const QList<TreeLeaf> leaves = ReadTreeLeaves(QString::fromUtf8(file.readAll()));
    QVERIFY2(leaves.size() > 30000, qPrintable(QString::number(leaves.size())));

    int storableCount = 0;
    for (int unit = 0; unit < 0x10000; ++unit)
        storableCount += GbkStorable(char16_t(unit)) ? 1 : 0;
    QVERIFY2(storableCount > 20000 && storableCount < 30000,
             qPrintable(QString::number(storableCount)));

    constexpr qsizetype LeavesPerTable = 1000;
    std::vector<SmallTables> tables;
    QHash<QString, int> tableOfId;
    QHash<QString, QString> expectedPath;
    QHash<QString, QString> prefixKeys; // plain prefix -> key, within the current table
    int refused = 0;
    int escapes = 0;
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        if (i % LeavesPerTable == 0) {
            if (!tables.empty())
                tables.back().prefixTable += QChar(tf::PrefixKeyStart);
            tables.push_back({QString(tf::PrefixTableMarker), QString(tf::LeafTableMarker)});
            prefixKeys.clear();
        }
        const TreeLeaf& leaf = leaves[i];
        QString prefixPlain;
        for (qsizetype level = 0; level + 1 < leaf.levels.size(); ++level)
            prefixPlain += leaf.levels[level] + QChar(tf::LevelMark);
        const EncodedText leafText =
            EncodeTableText(leaf.levels.last(), TableTextKind::Leaf, GbkStorable);
        const EncodedText prefixText =
            EncodeTableText(prefixPlain, TableTextKind::Prefix, GbkStorable);
        if (!leafText.ok || !prefixText.ok) {
            // Only a name with a character that GBK cannot carry may fail.
            QVERIFY2(!HasGbkForm(prefixPlain + leaf.levels.last()), qPrintable(leaf.id));
            ++refused;
            continue;
        }
        escapes += leafText.escapes;
        SmallTables& table = tables.back();
        QString key = prefixKeys.value(prefixPlain);
        if (key.isEmpty()) {
            key = QString::number(prefixKeys.size() + 1);
            prefixKeys.insert(prefixPlain, key);
            table.prefixTable +=
                QChar(tf::PrefixKeyStart) + key + QChar(tf::PrefixKeyEnd) + prefixText.text;
            escapes += prefixText.escapes;
        }
        table.leafTable += QChar(tf::RecordSeparator) + leaf.id + QChar(tf::IdEnd) +
                           QChar(tf::PrefixKeyStart) + key + QChar(tf::PrefixKeyEnd) +
                           leafText.text;
        tableOfId.insert(leaf.id, int(tables.size()) - 1);
        expectedPath.insert(leaf.id, leaf.levels.join(QString(tf::LevelSeparator)));
    }
    tables.back().prefixTable += QChar(tf::PrefixKeyStart);
    for (SmallTables& table : tables)
        table.leafTable += QChar(tf::RecordSeparator);
    QVERIFY2(refused < 10, qPrintable(QString::number(refused)));

    // The tables travel as GBK files.
    for (SmallTables& table : tables) {
        for (QString* text : {&table.prefixTable, &table.leafTable}) {
            QCOMPARE(limu::FirstWithoutGbkForm(*text), -1);
            const limu::GbkReading back = limu::ReadGbk(limu::EncodeGbk(*text));
            QVERIFY(back.whole);
            QVERIFY(back.text == *text);
            *text = back.text;
        }
    }

    for (auto it = tableOfId.cbegin(); it != tableOfId.cend(); ++it) {
        const SmallTables& table = tables[it.value()];
        const LeafRecord record = FindLeafRecord(table.leafTable, it.key());
        QVERIFY2(record.found && record.complete, qPrintable(it.key()));
        const QString path = CategoryPathText(LookupPrefix(table.prefixTable, record.prefixKey),
                                              DecodeTableText(record.leafText));
        QCOMPARE(path, expectedPath[it.key()]);
    }
    QCOMPARE(expectedPath.value(QStringLiteral("50010850")),
             QStringLiteral("女装/女士精品==>连衣裙"));
    QCOMPARE(expectedPath.value(QStringLiteral("121616")),
             QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>组合音响"));
    QCOMPARE(expectedPath.value(QStringLiteral("1512")), QStringLiteral("手机"));
    QVERIFY(!FindLeafRecord(tables.front().leafTable, QStringLiteral("201778401")).found);
    qInfo("%lld leaves resolved, %d refused, %d escapes", qlonglong(tableOfId.size()), refused,
          escapes);
}

QTEST_MAIN(TestCategoryTables)
#include "test_category_tables.moc"
