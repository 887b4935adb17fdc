#include "query/category_tables.h"
#include "query/table_text.h"
#include "tests/support/shared_data.h"
#include "text/gbk.h"
#include "tools/tables/build_run.h"
#include "tools/tables/table_check.h"
#include "tools/tables/table_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace limu;
using namespace limu::tools;
using limu::test::SharedDataFolder;

namespace {

using Paths = QList<QPair<QString, QString>>; // cid, expected path

// The table file as the program receives it: GBK bytes decoded.
QString ReadGbk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return limu::DecodeGbk(file.readAll());
}

struct Resolved {
    int part = -1; // 1 to 4, -1 when no part holds the id
    QString prefix;
    QString leaf;
    QString path;
};

// The program's lookup over the whole files: parts in order, first record that holds the key.
Resolved ResolveLikeTheProgram(const QString& dir, const QString& id) {
    Resolved resolved;
    const QStringList names = TableFileNames();
    const QString prefixTable = ReadGbk(QDir(dir).filePath(names[0]));
    for (int part = 1; part <= 4; ++part) {
        const LeafRecord record = FindLeafRecord(ReadGbk(QDir(dir).filePath(names[part])), id);
        if (!record.found)
            continue;
        resolved.part = part;
        if (!record.complete)
            return resolved;
        resolved.prefix = LookupPrefix(prefixTable, record.prefixKey);
        resolved.leaf = DecodeTableText(record.leafText);
        resolved.path = CategoryPathText(resolved.prefix, resolved.leaf);
        return resolved;
    }
    return resolved;
}

} // namespace

class TestTableBuilder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyLeafReadsBackThroughTheProgramLookup_data();
    void everyLeafReadsBackThroughTheProgramLookup();
    void charactersThatWouldBreakTheTablesAreEscaped_data();
    void charactersThatWouldBreakTheTablesAreEscaped();
    void badExportIsRefusedNamingTheCategory_data();
    void badExportIsRefusedNamingTheCategory();
    void replacementMakesANoBreakSpaceStorable();
    void filesCarryMarkersAndTrailingSeparators();
    void leavesSpreadOverThePartsAsPlanned_data();
    void leavesSpreadOverThePartsAsPlanned();
    void checkFindsEveryKindOfDamage_data();
    void checkFindsEveryKindOfDamage();
    void wholeRealTreeRoundTrips();
    void retiredLeavesKeepTheirLastPath();

private:
    BuildOutcome build(const QString& exportText, const BuildRequest& base = {});

    std::unique_ptr<QTemporaryDir> temp_;
    QString out_;
};

void TestTableBuilder::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    out_ = temp_->filePath(QStringLiteral("tables"));
}

BuildOutcome TestTableBuilder::build(const QString& exportText, const BuildRequest& base) {
    const QString exportPath = temp_->filePath(QStringLiteral("export.txt"));
    QFile file(exportPath);
    if (file.open(QIODevice::WriteOnly))
        file.write(exportText.toUtf8());
    file.close();
    BuildRequest request = base;
    request.exportPath = exportPath;
    request.outDir = out_;
    request.fullCheck = true;
    return BuildTablesFromExport(request);
}

void TestTableBuilder::everyLeafReadsBackThroughTheProgramLookup_data() {
    QTest::addColumn<QString>("exportText");
    QTest::addColumn<Paths>("paths");
    QTest::newRow("two and three levels, children before parents")
        << QStringLiteral("162401,1624,'职业女裙套装',0\n16,0,'女装/女士精品',1\n"
                          "1624,16,'套装/学生校服/工作制服',1\n50010850,16,'连衣裙',0\n")
        << Paths{{QStringLiteral("162401"),
                  QStringLiteral("女装/女士精品==>套装/学生校服/工作制服==>职业女裙套装")},
                 {QStringLiteral("50010850"), QStringLiteral("女装/女士精品==>连衣裙")}};
    QTest::newRow("Windows line ends")
        << QStringLiteral("16,0,'女装/女士精品',1\r\n50010850,16,'连衣裙',0\r\n")
        << Paths{{QStringLiteral("50010850"), QStringLiteral("女装/女士精品==>连衣裙")}};
    QTest::newRow("one-level leaves split into two halves")
        << QStringLiteral("1512,0,'手机',0\n1201,0,'MP3/MP4/iPod/录音笔',0\n7,0,'  书架',0\n")
        << Paths{{QStringLiteral("1512"), QStringLiteral("手机")},
                 {QStringLiteral("1201"), QStringLiteral("MP3/MP4/iPod/录音笔")},
                 {QStringLiteral("7"), QStringLiteral("  书架")}};
    QTest::newRow("repeated names under different parents")
        << QStringLiteral("1,0,'甲',1\n2,0,'乙',1\n11,1,'其它',0\n21,2,'其它',0\n12,1,'其它',0\n")
        << Paths{{QStringLiteral("11"), QStringLiteral("甲==>其它")},
                 {QStringLiteral("21"), QStringLiteral("乙==>其它")},
                 {QStringLiteral("12"), QStringLiteral("甲==>其它")}};
    QTest::newRow("an id that begins another id")
        << QStringLiteral("1,0,'甲',1\n123,1,'长号',0\n12,1,'短号',0\n")
        << Paths{{QStringLiteral("123"), QStringLiteral("甲==>长号")},
                 {QStringLiteral("12"), QStringLiteral("甲==>短号")}};
    QTest::newRow("quotes, commas and structural letters in names")
        << QStringLiteral("1,0,'d,i''s/id',1\n2,1,'it's, i.d.',0\n3,0,'idid',0\n")
        << Paths{{QStringLiteral("2"), QStringLiteral("d,i''s/id==>it's, i.d.")},
                 {QStringLiteral("3"), QStringLiteral("idid")}};
}

void TestTableBuilder::everyLeafReadsBackThroughTheProgramLookup() {
    QFETCH(QString, exportText);
    QFETCH(Paths, paths);
    const BuildOutcome outcome = build(exportText);
    QVERIFY2(outcome.ok, qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    QCOMPARE(outcome.leaves, int(paths.size()));
    for (const auto& [id, path] : paths) {
        const Resolved resolved = ResolveLikeTheProgram(out_, id);
        QCOMPARE(resolved.path, path);
        // The batch query shows a path only when neither half is blank.
        QVERIFY(!resolved.prefix.trimmed().isEmpty());
        QVERIFY(!resolved.leaf.trimmed().isEmpty());
    }
}

void TestTableBuilder::charactersThatWouldBreakTheTablesAreEscaped_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("asParent"); // the name then stands in a prefix text
    QTest::addColumn<bool>("escaped");
    // Shifts are 7 for the first character, 7 plus the last digit of the previous one after.
    QTest::newRow("shifted form is the record separator")
        << QString(QChar(0x7BFC + 7)) + QStringLiteral("子") << false << true;
    QTest::newRow("shifted form is the separator, later")
        << QStringLiteral("A") + QChar(0x7BFC + 7 + 5) << false << true;
    QTest::newRow("plain record separator") << QStringLiteral("篼子") << false << false;
    QTest::newRow("shifted form is i in a prefix") << QStringLiteral("pad") << true << true;
    QTest::newRow("plain i in a prefix") << QStringLiteral("iPad") << true << false;
    QTest::newRow("shifted form is the escape mark") << QStringLiteral("\bx") << false << true;
    QTest::newRow("decode would pass U+7FFF") << QStringLiteral("耀眼") << false << true;
    QTest::newRow("shifted form has no GBK form") << QStringLiteral("一次性") << false << true;
    QTest::newRow("shifted form wraps below zero") << QStringLiteral("\x03z") << false << true;
}

void TestTableBuilder::charactersThatWouldBreakTheTablesAreEscaped() {
    QFETCH(QString, name);
    QFETCH(bool, asParent);
    QFETCH(bool, escaped);
    const QString exportText = asParent ? QStringLiteral("1,0,'%1',1\n2,1,'子类',0\n").arg(name)
                                        : QStringLiteral("1,0,'父类',1\n2,1,'%1',0\n").arg(name);
    const BuildOutcome outcome = build(exportText);
    QVERIFY2(outcome.ok, qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    QCOMPARE(outcome.escapes > 0, escaped);
    const QString expected =
        asParent ? name + QStringLiteral("==>子类") : QStringLiteral("父类==>") + name;
    QCOMPARE(ResolveLikeTheProgram(out_, QStringLiteral("2")).path, expected);
}

void TestTableBuilder::badExportIsRefusedNamingTheCategory_data() {
    QTest::addColumn<QString>("exportText");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("no-break space")
        << QStringLiteral("1,0,'甲',1\n2,1,'乙\u00A0',0\n")
        << QStringLiteral("cid 2 \"乙\u00A0\" (line 2): U+00A0 has no GBK form");
    QTest::newRow("character beyond the BMP")
        << QStringLiteral("5,0,'手\U0001F600机',0\n") << QStringLiteral("cid 5");
    QTest::newRow("level mark in a name")
        << QStringLiteral("3,0,'A^B',0\n") << QStringLiteral("cid 3");
    QTest::newRow("blank name") << QStringLiteral("1,0,'甲',1\n2,1,'  ',0\n")
                                << QStringLiteral("cid 2");
    QTest::newRow("one-level name of one character")
        << QStringLiteral("4,0,'书',0\n") << QStringLiteral("cid 4 \"书\"");
    QTest::newRow("cid used twice") << QStringLiteral("1,0,'甲',0\n1,0,'乙',0\n")
                                    << QStringLiteral("cid already used on line 1");
    QTest::newRow("unknown parent") << QStringLiteral("2,9,'乙',0\n") << QStringLiteral("parent 9");
    QTest::newRow("parent flagged as a leaf") << QStringLiteral("1,0,'甲',0\n2,1,'乙',0\n")
                                              << QStringLiteral("parent 1 is flagged as a leaf");
    QTest::newRow("parents in a cycle")
        << QStringLiteral("1,2,'甲',1\n2,1,'乙',1\n3,1,'丙',0\n") << QStringLiteral("cycle");
    QTest::newRow("malformed line")
        << QStringLiteral("1,0,'甲',1\n2,1,乙,0\n") << QStringLiteral("line 2");
}

void TestTableBuilder::badExportIsRefusedNamingTheCategory() {
    QFETCH(QString, exportText);
    QFETCH(QString, mentions);
    const BuildOutcome outcome = build(exportText);
    QVERIFY(!outcome.ok);
    const QString errors = outcome.errors.join(QLatin1Char('\n'));
    QVERIFY2(errors.contains(mentions), qPrintable(errors));
    QVERIFY2(!QFile::exists(QDir(out_).filePath(QStringLiteral("tblm_f1.txt"))),
             "nothing is written when the export has errors");
}

void TestTableBuilder::replacementMakesANoBreakSpaceStorable() {
    BuildRequest request;
    Replacement replacement;
    QVERIFY(ParseReplacement(QStringLiteral("U+00A0=U+0020"), &replacement));
    request.replacements.append(replacement);
    const BuildOutcome outcome =
        build(QStringLiteral("1,0,'甲',1\n2,1,'\u00A0\u00A0裤子',0\n"), request);
    QVERIFY2(outcome.ok, qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    QCOMPARE(ResolveLikeTheProgram(out_, QStringLiteral("2")).path, QStringLiteral("甲==>  裤子"));

    QVERIFY(!ParseReplacement(QStringLiteral("00A0=0020"), &replacement));
    QVERIFY(!ParseReplacement(QStringLiteral("U+D800=U+0020"), &replacement));
    QVERIFY(ParseReplacement(QStringLiteral("U+00A0="), &replacement));
    QVERIFY(replacement.to.isEmpty());
}

void TestTableBuilder::filesCarryMarkersAndTrailingSeparators() {
    BuildRequest request;
    request.plan.sizes = {1, 1, 0};
    const BuildOutcome outcome =
        build(QStringLiteral("1,0,'甲',1\n2,1,'乙',0\n3,1,'丙',0\n4,1,'丁',0\n"), request);
    QVERIFY2(outcome.ok, qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    const QStringList names = TableFileNames();
    QCOMPARE(names, QStringList({QStringLiteral("tblm_f1.txt"), QStringLiteral("tblm_f2_1d.txt"),
                                 QStringLiteral("tblm_f2_2d.txt"), QStringLiteral("tblm_f2_3d.txt"),
                                 QStringLiteral("tblm_f2_4d.txt")}));
    const QString prefix = ReadGbk(QDir(out_).filePath(names[0]));
    QVERIFY(prefix.startsWith(QStringLiteral("splm1i")));
    QVERIFY(prefix.endsWith(QLatin1Char('i')));
    const QString part1 = ReadGbk(QDir(out_).filePath(names[1]));
    QVERIFY(part1.startsWith(QStringLiteral("splm2篼2*i1d")));
    QVERIFY(part1.endsWith(QStringLiteral("篼")));
    QCOMPARE(part1.count(QStringLiteral("篼")), 2);
    QCOMPARE(ReadGbk(QDir(out_).filePath(names[3])), QStringLiteral("splm2")); // no records
    QCOMPARE(ResolveLikeTheProgram(out_, QStringLiteral("4")).part, 4);
}

void TestTableBuilder::leavesSpreadOverThePartsAsPlanned_data() {
    QTest::addColumn<QStringList>("firstIds");
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<QList<int>>("partOfLeaf"); // leaves 11 to 19, in export order
    QTest::newRow("export order, evenly")
        << QStringList() << QString() << QList<int>{1, 1, 1, 2, 2, 3, 3, 4, 4};
    QTest::newRow("most queried into part 1")
        << QStringList{QStringLiteral("19"), QStringLiteral("15"), QStringLiteral("99")}
        << QString() << QList<int>{2, 2, 2, 3, 1, 3, 4, 4, 1};
    QTest::newRow("explicit sizes")
        << QStringList() << QStringLiteral("0,2,7") << QList<int>{2, 2, 3, 3, 3, 3, 3, 3, 3};
    QTest::newRow("most queried first, explicit sizes")
        << QStringList{QStringLiteral("18")} << QStringLiteral("2,0,0")
        << QList<int>{1, 4, 4, 4, 4, 4, 4, 1, 4};
}

void TestTableBuilder::leavesSpreadOverThePartsAsPlanned() {
    QFETCH(QStringList, firstIds);
    QFETCH(QString, sizes);
    QFETCH(QList<int>, partOfLeaf);
    QString exportText = QStringLiteral("1,0,'甲',1\n");
    for (int id = 11; id <= 19; ++id)
        exportText += QStringLiteral("%1,1,'叶%1',0\n").arg(id);
    BuildRequest request;
    request.plan.firstIds = firstIds;
    if (!sizes.isEmpty()) {
        const std::optional<QList<qsizetype>> parsed = ParsePartSizes(sizes);
        QVERIFY(parsed);
        request.plan.sizes = *parsed;
    }
    const BuildOutcome outcome = build(exportText, request);
    QVERIFY2(outcome.ok, qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    for (int i = 0; i < partOfLeaf.size(); ++i) {
        const QString id = QString::number(11 + i);
        QCOMPARE(ResolveLikeTheProgram(out_, id).part, partOfLeaf[i]);
    }
}

void TestTableBuilder::checkFindsEveryKindOfDamage_data() {
    QTest::addColumn<int>("file"); // 0 prefix table, 1-4 parts
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("last record of a part unended") << 1 << QStringLiteral("篼\\z") << QString();
    QTest::newRow("last prefix record unended") << 0 << QStringLiteral("i\\z") << QString();
    QTest::newRow("marker missing") << 2 << QStringLiteral("splm2") << QString();
    QTest::newRow("leaf text changed")
        << 1 << QStringLiteral("(篼[^篼]*)$") << QStringLiteral("篼x");
    QTest::newRow("record twice") << 1 << QStringLiteral("^splm2(篼[^篼]*)")
                                  << QStringLiteral("splm2\\1\\1");
    QTest::newRow("prefix key changed") << 0 << QStringLiteral("i1d") << QStringLiteral("i9d");
}

void TestTableBuilder::checkFindsEveryKindOfDamage() {
    QFETCH(int, file);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const BuildOutcome outcome =
        build(QStringLiteral("1,0,'甲',1\n2,1,'乙',0\n3,1,'丙',0\n4,1,'丁',0\n"
                             "5,1,'戊',0\n"));
    QVERIFY(outcome.ok);
    TableFilesRead read = ReadTableFiles(out_);
    QVERIFY(read.errors.isEmpty());
    TableTexts& texts = read.texts;
    QVERIFY(CheckTables(texts, outcome.records, true).isEmpty());
    QString& target = file == 0 ? texts.prefixTable : texts.parts[size_t(file - 1)];
    const QString before = target;
    target.replace(QRegularExpression(from), to);
    QVERIFY(target != before);
    QVERIFY(!CheckTables(texts, outcome.records, false).isEmpty());
}

void TestTableBuilder::wholeRealTreeRoundTrips() {
    const QString exportPath = SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
    if (!QFile::exists(exportPath))
        QSKIP("the real category export is not there (LIMU_SHARED_DATA/itemcats-2020-07-27.txt)");
    BuildRequest request;
    request.exportPath = exportPath;
    request.outDir = out_;
    Replacement replacement;
    QVERIFY(ParseReplacement(QStringLiteral("U+00A0=U+0020"), &replacement));
    request.replacements.append(replacement);
    const BuildOutcome outcome = BuildTablesFromExport(request);
    QVERIFY2(outcome.ok, qPrintable(outcome.errors.join(QLatin1Char('\n'))));
    QCOMPARE(outcome.categories, 42828);
    QCOMPARE(outcome.leaves, 37597);
    QCOMPARE(outcome.records.size(), qsizetype(37597));

    // Every leaf was resolved through the program's lookup inside the build; a sample across
    // all four parts is resolved here once more by whole-file search, as the program does.
    const QList<QPair<QString, QString>> known = {
        {QStringLiteral("50010850"), QStringLiteral("女装/女士精品==>连衣裙")},
        {QStringLiteral("162401"),
         QStringLiteral("女装/女士精品==>套装/学生校服/工作制服==>职业女裙套装")},
        {QStringLiteral("121616"),
         QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>组合音响")},
        {QStringLiteral("1512"), QStringLiteral("手机")}};
    for (const auto& [id, path] : known)
        QCOMPARE(ResolveLikeTheProgram(out_, id).path, path);
    for (qsizetype i = 0; i < outcome.records.size(); i += 97) {
        const TableRecord& record = outcome.records[i];
        const Resolved resolved = ResolveLikeTheProgram(out_, record.id);
        QCOMPARE(resolved.part, record.part + 1);
        QCOMPARE(resolved.path, record.path);
    }
}

// Three days of exports: what an old item in a retired leaf finds in each day's tables.
void TestTableBuilder::retiredLeavesKeepTheirLastPath() {
    const QStringList days = {
        QStringLiteral("1,0,'服饰',1\n2,1,'女装',1\n3,2,'连衣裙',0\n4,2,'半身裙',0\n"
                       "5,1,'男装',1\n6,5,'夹克',0\n7,0,'手机',0\n"),
        // 4 deleted, 6 gone, 2 renamed, 7 turned parent.
        QStringLiteral("1,0,'服饰',1,normal\n2,1,'女士服装',1,normal\n3,2,'连衣裙',0,normal\n"
                       "4,2,'半身裙',0,deleted\n5,1,'男装',1,normal\n7,0,'手机',1,normal\n"
                       "8,7,'智能手机',0,normal\n"),
        // 4 gone as well.
        QStringLiteral("1,0,'服饰',1\n2,1,'女士服装',1\n3,2,'连衣裙',0\n5,1,'男装',1\n"
                       "9,5,'衬衫',0\n7,0,'手机',1\n8,7,'智能手机',0\n"),
    };
    auto buildDay = [&](int day, const QString& folder, const QStringList& keep, bool drop) {
        const QString exportPath = temp_->filePath(QStringLiteral("day%1.txt").arg(day));
        QFile file(exportPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(days[day].toUtf8());
        file.close();
        BuildRequest request;
        request.exportPath = exportPath;
        request.outDir = temp_->filePath(folder);
        request.keepRetiredFrom = keep;
        request.dropDeleted = drop;
        request.fullCheck = true;
        return BuildTablesFromExport(request);
    };
    const QString day0 = temp_->filePath(QStringLiteral("day0"));
    const QString day1 = temp_->filePath(QStringLiteral("day1"));
    QVERIFY(buildDay(0, QStringLiteral("day0"), {}, false).ok);

    // Kept from the tables published the day before.
    const BuildOutcome kept = buildDay(1, QStringLiteral("day1"), {day0}, false);
    QVERIFY2(kept.ok, qPrintable(kept.errors.join(QLatin1Char('\n'))));
    QCOMPARE(kept.deletedLeaves, 1);
    QCOMPARE(kept.keptRetired, 2); // 6 and 7
    QCOMPARE(ResolveLikeTheProgram(day1, QStringLiteral("6")).path,
             QStringLiteral("服饰==>男装==>夹克"));
    QCOMPARE(ResolveLikeTheProgram(day1, QStringLiteral("7")).path, QStringLiteral("手机"));
    QCOMPARE(ResolveLikeTheProgram(day1, QStringLiteral("4")).path,
             QStringLiteral("服饰==>女士服装==>半身裙")); // deleted: its path of today
    QCOMPARE(ResolveLikeTheProgram(day1, QStringLiteral("8")).path,
             QStringLiteral("手机==>智能手机"));

    // The next day, from the day before's tables: what they kept stays kept.
    const BuildOutcome next = buildDay(2, QStringLiteral("day2"), {day1}, false);
    QVERIFY2(next.ok, qPrintable(next.errors.join(QLatin1Char('\n'))));
    QCOMPARE(next.keptRetired, 3); // 4, 6 and 7
    const QString day2 = temp_->filePath(QStringLiteral("day2"));
    QCOMPARE(ResolveLikeTheProgram(day2, QStringLiteral("6")).path,
             QStringLiteral("服饰==>男装==>夹克"));
    QCOMPARE(ResolveLikeTheProgram(day2, QStringLiteral("4")).path,
             QStringLiteral("服饰==>女士服装==>半身裙"));
    QCOMPARE(ResolveLikeTheProgram(day2, QStringLiteral("9")).path,
             QStringLiteral("服饰==>男装==>衬衫"));

    // From an older export instead of tables: that export's paths.
    const BuildOutcome fromExport =
        buildDay(2, QStringLiteral("day2e"), {temp_->filePath(QStringLiteral("day0.txt"))}, false);
    QVERIFY(fromExport.ok);
    QCOMPARE(
        ResolveLikeTheProgram(temp_->filePath(QStringLiteral("day2e")), QStringLiteral("4")).path,
        QStringLiteral("服饰==>女装==>半身裙"));

    // Without an older source only the export's deleted leaves stay; dropped, they are gone.
    QVERIFY(buildDay(1, QStringLiteral("plain"), {}, false).ok);
    QCOMPARE(
        ResolveLikeTheProgram(temp_->filePath(QStringLiteral("plain")), QStringLiteral("6")).part,
        -1);
    QCOMPARE(
        ResolveLikeTheProgram(temp_->filePath(QStringLiteral("plain")), QStringLiteral("4")).part,
        2);
    const BuildOutcome dropped = buildDay(1, QStringLiteral("dropped"), {}, true);
    QVERIFY(dropped.ok);
    QCOMPARE(dropped.leaves, 2);
    QCOMPARE(
        ResolveLikeTheProgram(temp_->filePath(QStringLiteral("dropped")), QStringLiteral("4")).part,
        -1);
}

QTEST_GUILESS_MAIN(TestTableBuilder)
#include "test_table_builder.moc"
