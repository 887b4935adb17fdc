// The count of a results table by category: groups, counts, shares and their order.
#include "batch/category_distribution.h"

#include <QTest>

using namespace limu;

namespace {

using Kind = CategoryGroup::Kind;

const QStringList Header = {QStringLiteral("商品名称"), QStringLiteral("商品类目"),
                            QStringLiteral("商品网址"), QStringLiteral("备注"),
                            QStringLiteral("类目ID")};

QStringList Row(const QString& path, const QString& remark = {}) {
    return {QStringLiteral("标题"), path, QStringLiteral("https://a/"), remark};
}

// A group as "name:count:rows", rows joined by ",": the whole group in one comparable text.
QString Written(const CategoryGroup& group) {
    QStringList rows;
    for (int row : group.rows)
        rows << QString::number(row);
    return group.name + u':' + QString::number(group.count()) + u':' + rows.join(u',');
}

QStringList Written(const QList<CategoryGroup>& groups, Kind kind) {
    QStringList texts;
    for (const CategoryGroup& group : groups) {
        if (group.kind != kind)
            texts << QStringLiteral("wrong kind");
        texts << Written(group);
    }
    return texts;
}

} // namespace

class TestCategoryDistribution : public QObject {
    Q_OBJECT
private slots:
    void rowsAreGroupedCountedAndSorted_data();
    void rowsAreGroupedCountedAndSorted();
    void sharesAreOfEveryRowCounted();
    void topLevelIsTheTextBeforeTheFirstArrow_data();
    void topLevelIsTheTextBeforeTheFirstArrow();
    void reasonsReadAsReasons();
};

void TestCategoryDistribution::rowsAreGroupedCountedAndSorted_data() {
    QTest::addColumn<TableRows>("rows");
    QTest::addColumn<int>("counted");
    QTest::addColumn<QStringList>("topLevels");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("reasons");

    const QString dress = QStringLiteral("女装==>连衣裙");
    const QString skirt = QStringLiteral("女装==>半身裙");
    const QString phone = QStringLiteral("数码==>手机");
    QTest::newRow("header only") << TableRows{Header} << 0 << QStringList{} << QStringList{}
                                 << QStringList{};
    QTest::newRow("no rows at all")
        << TableRows{} << 0 << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("largest first, top levels summed over their paths")
        << TableRows{Header, Row(phone), Row(dress), Row(skirt), Row(dress), Row(phone), Row(dress)}
        << 6 << QStringList{QStringLiteral("女装:4:3,4,5,7"), QStringLiteral("数码:2:2,6")}
        << QStringList{QStringLiteral("女装==>连衣裙:3:3,5,7"), QStringLiteral("数码==>手机:2:2,6"),
                       QStringLiteral("女装==>半身裙:1:4")}
        << QStringList{};
    QTest::newRow("ties keep the order of their first rows")
        << TableRows{Header, Row(phone), Row(skirt), Row(dress), Row(skirt), Row(dress), Row(phone)}
        << 6 << QStringList{QStringLiteral("女装:4:3,4,5,6"), QStringLiteral("数码:2:2,7")}
        << QStringList{QStringLiteral("数码==>手机:2:2,7"), QStringLiteral("女装==>半身裙:2:3,5"),
                       QStringLiteral("女装==>连衣裙:2:4,6")}
        << QStringList{};
    // Blank rows (an item never processed) count nowhere; a row without a page has only its
    // remark and counts by it.
    QTest::newRow("rows without a path by their remark, blank rows left out")
        << TableRows{Header,
                     Row(dress),
                     {},
                     {QString(), QString(), QString(), QStringLiteral("页面没有打开")},
                     Row(QString(), QStringLiteral("类目表里没有")),
                     {QString(), QString(), QString(), QString(), QString()},
                     Row(QString(), QStringLiteral("类目表里没有")),
                     Row(QString())}
        << 5 << QStringList{QStringLiteral("女装:1:2")}
        << QStringList{QStringLiteral("女装==>连衣裙:1:2")}
        << QStringList{QStringLiteral("类目表里没有:2:5,7"), QStringLiteral("页面没有打开:1:4"),
                       QStringLiteral(":1:8")};
    // Grouping is by the exact text: a blank, another case or a path of one level are groups
    // of their own.
    QTest::newRow("exact texts")
        << TableRows{Header, Row(QStringLiteral("Apple==>x")), Row(QStringLiteral("apple==>x")),
                     Row(QStringLiteral(" Apple==>x")), Row(QStringLiteral("Apple"))}
        << 4
        << QStringList{QStringLiteral("Apple:2:2,5"), QStringLiteral("apple:1:3"),
                       QStringLiteral(" Apple:1:4")}
        << QStringList{QStringLiteral("Apple==>x:1:2"), QStringLiteral("apple==>x:1:3"),
                       QStringLiteral(" Apple==>x:1:4"), QStringLiteral("Apple:1:5")}
        << QStringList{};
}

void TestCategoryDistribution::rowsAreGroupedCountedAndSorted() {
    QFETCH(TableRows, rows);
    QFETCH(int, counted);
    QFETCH(QStringList, topLevels);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, reasons);
    const CategoryDistribution distribution = DistributeCategories(rows);
    QCOMPARE(distribution.counted, counted);
    QCOMPARE(Written(distribution.topLevels, Kind::TopLevel), topLevels);
    QCOMPARE(Written(distribution.paths, Kind::Path), paths);
    QCOMPARE(Written(distribution.reasons, Kind::Reason), reasons);
    int inReasons = 0;
    for (const CategoryGroup& group : distribution.reasons)
        inReasons += group.count();
    QCOMPARE(distribution.withPath + inReasons, counted);
}

void TestCategoryDistribution::sharesAreOfEveryRowCounted() {
    const CategoryDistribution distribution = DistributeCategories(
        {Header, Row(QStringLiteral("女装==>连衣裙")), Row(QStringLiteral("女装==>半身裙")),
         Row(QStringLiteral("数码==>手机")), Row(QString(), QStringLiteral("页面没有打开"))});
    QCOMPARE(distribution.counted, 4);
    QCOMPARE(distribution.withPath, 3);
    QCOMPARE(distribution.topLevels.at(0).share, 0.5);
    QCOMPARE(distribution.topLevels.at(1).share, 0.25);
    QCOMPARE(distribution.paths.at(0).share, 0.25);
    QCOMPARE(distribution.reasons.at(0).share, 0.25);
}

void TestCategoryDistribution::topLevelIsTheTextBeforeTheFirstArrow_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("topLevel");
    QTest::newRow("three levels") << QStringLiteral("女装/女士精品==>连衣裙==>长裙")
                                  << QStringLiteral("女装/女士精品");
    QTest::newRow("one level") << QStringLiteral("女装") << QStringLiteral("女装");
    QTest::newRow("arrow first") << QStringLiteral("==>连衣裙") << QString();
    QTest::newRow("half an arrow")
        << QStringLiteral("女装=>连衣裙") << QStringLiteral("女装=>连衣裙");
    QTest::newRow("category page's >> left in")
        << QStringLiteral("女装>>连衣裙") << QStringLiteral("女装>>连衣裙");
}

void TestCategoryDistribution::topLevelIsTheTextBeforeTheFirstArrow() {
    QFETCH(QString, path);
    QFETCH(QString, topLevel);
    QCOMPARE(TopLevelCategory(path), topLevel);
}

void TestCategoryDistribution::reasonsReadAsReasons() {
    const CategoryDistribution distribution =
        DistributeCategories({Header, Row(QString(), QStringLiteral("页面没有打开")),
                              Row(QString()), Row(QStringLiteral("页面没有打开"))});
    QCOMPARE(GroupLabel(distribution.reasons.at(0)), QStringLiteral("无类目：页面没有打开"));
    QCOMPARE(GroupLabel(distribution.reasons.at(1)), QStringLiteral("无类目：未注明原因"));
    // A category that happens to bear a remark's words is still a category.
    QCOMPARE(GroupLabel(distribution.topLevels.at(0)), QStringLiteral("页面没有打开"));
}

QTEST_GUILESS_MAIN(TestCategoryDistribution)
#include "test_category_distribution.moc"
