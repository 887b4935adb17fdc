#include "tests/support/shared_data.h"
#include "tools/tables/category_export.h"
#include "tools/tables/tree_diff.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace limu::tools;

namespace {

const QString TablesTool = QStringLiteral(LIMU_TABLES_TOOL);

using Kind = TreeChange::Kind;

QSet<QString> IdsOf(const TreeDiff& diff, Kind kind) {
    QSet<QString> ids;
    for (const TreeChange& change : diff.changes) {
        if (change.kind == kind)
            ids.insert(change.id);
    }
    return ids;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// limu-tables diff between two exports.
class TestTreeDiff : public QObject {
    Q_OBJECT
private slots:
    void everyKindOfChangeIsListedWithBothPaths();
    void plantedChangesInTheRealTreeAreFoundExactly();
};

// The whole output, as a script reads it.
void TestTreeDiff::everyKindOfChangeIsListedWithBothPaths() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString oldPath = temp.filePath(QStringLiteral("old.txt"));
    const QString newPath = temp.filePath(QStringLiteral("new.txt"));
    QVERIFY(WriteFile(oldPath, QStringLiteral("1,0,'服饰',1\n"
                                              "2,1,'女装',1\n"
                                              "3,2,'连衣裙',0\n"
                                              "4,2,'半身裙',0\n"
                                              "5,1,'男装',1\n"
                                              "6,5,'衬衫',0\n"
                                              "7,5,'T恤',0\n"
                                              "8,1,'空',1\n"
                                              "9,0,'手机',0\n"
                                              "10,5,'夹克',0\n")
                                   .toUtf8()));
    QVERIFY(WriteFile(newPath, QStringLiteral("1,0,'服饰',1,normal\n"
                                              "2,1,'女士服装',1,normal\n"
                                              "3,2,'连衣裙',0,normal\n"
                                              "4,2,'半身裙',0,deleted\n"
                                              "5,1,'男装',1,normal\n"
                                              "6,5,'衬衫',1,normal\n"
                                              "7,2,'T恤',0,normal\n"
                                              "8,1,'空',0,normal\n"
                                              "9,0,'手机',0,normal\n"
                                              "11,6,'长袖衬衫',0,normal\n")
                                   .toUtf8()));
    QProcess diff;
    diff.start(TablesTool, {QStringLiteral("diff"), oldPath, newPath});
    QVERIFY(diff.waitForFinished(20000));
    QCOMPARE(diff.exitCode(), 1);
    const QString out = QString::fromUtf8(diff.readAllStandardOutput()).remove(QLatin1Char('\r'));
    const QString expected =
        QStringLiteral("# limu-tables diff %1 %2\n").arg(oldPath, newPath) +
        QStringLiteral("count\tadded\t1\n"
                       "count\tretired\t2\n"
                       "count\trenamed\t1\n"
                       "count\tmoved\t1\n"
                       "count\tleaf-to-parent\t1\n"
                       "count\tparent-to-leaf\t1\n"
                       "count\tpath\t1\n"
                       "added\t11\t-\t服饰==>男装==>衬衫==>长袖衬衫\ttblm_f2_4d.txt\t-\n"
                       "retired\t4\t服饰==>女装==>半身裙\t服饰==>女士服装==>半身裙\t"
                       "tblm_f2_1d.txt\tdeleted\n"
                       "retired\t10\t服饰==>男装==>夹克\t-\ttblm_f2_4d.txt\tgone\n"
                       "renamed\t2\t服饰==>女装\t服饰==>女士服装\t-\t-\n"
                       "moved\t7\t服饰==>男装==>T恤\t服饰==>女士服装==>T恤\ttblm_f2_2d.txt\t"
                       "parent 5 -> 2\n"
                       "leaf-to-parent\t6\t服饰==>男装==>衬衫\t服饰==>男装==>衬衫\t"
                       "tblm_f2_2d.txt\t-\n"
                       "parent-to-leaf\t8\t服饰==>空\t服饰==>空\ttblm_f2_2d.txt\t-\n"
                       "path\t3\t服饰==>女装==>连衣裙\t服饰==>女士服装==>连衣裙\t"
                       "tblm_f2_1d.txt\t-\n"
                       "files\ttblm_f1.txt tblm_f2_2d.txt tblm_f2_4d.txt\n");
    QCOMPARE(out, expected);

    QProcess same;
    same.start(TablesTool, {QStringLiteral("diff"), oldPath, oldPath});
    QVERIFY(same.waitForFinished(20000));
    QCOMPARE(same.exitCode(), 0);
    QVERIFY(same.readAllStandardOutput().replace('\r', "").endsWith("files\t-\n"));
}

// The 2020 tree against itself with a few changes planted: exactly those are found.
void TestTreeDiff::plantedChangesInTheRealTreeAreFoundExactly() {
    const QString exportPath =
        limu::test::SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
    if (!QFile::exists(exportPath))
        QSKIP("the real category export is not there (LIMU_SHARED_DATA/itemcats-2020-07-27.txt)");
    const CategoryExport real = ReadCategoryExport(exportPath);
    QVERIFY(real.errors.isEmpty());
    Replacement replacement;
    QVERIFY(ParseReplacement(QStringLiteral("U+00A0=U+0020"), &replacement));
    const Replacements replacements{replacement};

    QList<Category> changed = real.categories;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < changed.size(); ++i)
        at.insert(changed[i].id, i);
    QHash<QString, int> children;
    for (const Category& category : changed)
        ++children[category.parentId];

    changed[at.value(QStringLiteral("50010850"))].deleted = true; // 连衣裙: retired, deleted
    changed.removeAt(at.value(QStringLiteral("162401")));         // 职业女裙套装: gone
    at.clear();
    for (qsizetype i = 0; i < changed.size(); ++i)
        at.insert(changed[i].id, i);
    changed[at.value(QStringLiteral("121616"))].name = QStringLiteral("组合音响/套装"); // renamed
    // A leaf moved under another parent of its top level, a childless parent turned leaf, a
    // leaf turned parent with a new child, a brand-new leaf, a renamed parent.
    const QString turned = QStringLiteral("1101"); // 笔记本电脑, a top-level leaf
    QString moved, childless, renamedParent;
    for (const Category& category : real.categories) {
        if (moved.isEmpty() && !category.isParent && category.parentId == QLatin1String("50011740"))
            moved = category.id;
        if (childless.isEmpty() && category.isParent && !children.contains(category.id))
            childless = category.id;
        if (renamedParent.isEmpty() && category.isParent &&
            category.parentId != QLatin1String("0") && children.value(category.id) == 3)
            renamedParent = category.id;
    }
    QVERIFY(!moved.isEmpty() && !childless.isEmpty() && !renamedParent.isEmpty());
    changed[at.value(moved)].parentId = QStringLiteral("50011699");
    changed[at.value(childless)].isParent = false;
    changed[at.value(turned)].isParent = true;
    changed[at.value(renamedParent)].name += QStringLiteral("（新）");
    Category born;
    born.id = QStringLiteral("999000001");
    born.parentId = turned;
    born.name = QStringLiteral("新叶子");
    changed.append(born);

    const TreeDiff diff = DiffTrees(real.categories, changed, replacements, {});
    QVERIFY2(diff.errors.isEmpty(), qPrintable(diff.errors.join(QLatin1Char('\n'))));
    QVERIFY2(diff.notes.isEmpty(), qPrintable(diff.notes.join(QLatin1Char('\n'))));
    using Set = QSet<QString>;
    QCOMPARE(IdsOf(diff, Kind::Added), Set{born.id});
    QCOMPARE(IdsOf(diff, Kind::Retired),
             (Set{QStringLiteral("50010850"), QStringLiteral("162401")}));
    QCOMPARE(IdsOf(diff, Kind::Renamed), (Set{QStringLiteral("121616"), renamedParent}));
    QCOMPARE(IdsOf(diff, Kind::Moved), Set{moved});
    QCOMPARE(IdsOf(diff, Kind::LeafToParent), Set{turned});
    QCOMPARE(IdsOf(diff, Kind::ParentToLeaf), Set{childless});
    // The renamed parent's three children show their new path, and nothing else does.
    Set under;
    for (const Category& category : real.categories) {
        if (category.parentId == renamedParent && !category.isParent)
            under.insert(category.id);
    }
    QCOMPARE(IdsOf(diff, Kind::PathChanged), under);
    for (const TreeChange& change : diff.changes) {
        if (change.id == QLatin1String("162401")) {
            QCOMPARE(change.oldPath,
                     QStringLiteral("女装/女士精品==>套装/学生校服/工作制服==>职业女裙套装"));
            QCOMPARE(change.note, QStringLiteral("gone"));
            QVERIFY(change.part.startsWith(QStringLiteral("tblm_f2_")));
        }
    }
    QVERIFY(diff.changedFiles.contains(QStringLiteral("tblm_f1.txt")));
}

QTEST_GUILESS_MAIN(TestTreeDiff)
#include "test_tree_diff.moc"
