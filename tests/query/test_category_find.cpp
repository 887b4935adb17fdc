#include "query/category_index.h"
#include "query/category_search.h"
#include "query/category_suggest.h"
#include "tests/support/table_fixture.h"

#include <QTest>

using namespace limu;
using namespace Qt::StringLiterals;
using limu::test::LeafPartText;
using limu::test::PrefixTableText;

namespace {

// A small tree with the shapes that matter: one name under ordinary parents, a channel and a
// longer branch; a parent that holds a leaf's name; Latin letters; an id that begins another;
// an id repeated in a later part; a last record without its end.
CategoryTableTexts FixtureTables() {
    CategoryTableTexts tables;
    tables.prefixTable = PrefixTableText({
        {QStringLiteral("1"), QStringLiteral("女装/女士精品^")},
        {QStringLiteral("2"), QStringLiteral("童装/婴儿装/亲子装^裙子^")},
        {QStringLiteral("3"), QStringLiteral("淘小铺^女装/女士精品^")},
        {QStringLiteral("4"), QStringLiteral("运动/瑜伽/健身/球迷用品^篮球^")},
        {QStringLiteral("5"), QStringLiteral("运动鞋new^")},
        {QStringLiteral("6"), QStringLiteral("3C数码配件^MP3/MP4配件^")},
        {QStringLiteral("7"), QStringLiteral("手")},
        {QStringLiteral("8"), QStringLiteral("服饰配件/皮带/帽子/围巾^连衣裙配饰^")},
        {QStringLiteral("9"), QStringLiteral("洗护清洁剂/卫生巾/纸/香薰^衣物清洁剂/护理剂^")},
        {QStringLiteral("10"), QStringLiteral("古董/邮币/字画/收藏^宗教用品^法器/供品^")},
    });
    tables.leafParts[0] = LeafPartText({
        {QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")},
        {QStringLiteral("102"), QStringLiteral("1"), QStringLiteral("半身裙")},
        {QStringLiteral("201"), QStringLiteral("2"), QStringLiteral("连衣裙")},
        {QStringLiteral("301"), QStringLiteral("3"), QStringLiteral("连衣裙")},
    });
    tables.leafParts[1] = LeafPartText({
        {QStringLiteral("401"), QStringLiteral("4"), QStringLiteral("篮球")},
        {QStringLiteral("501"), QStringLiteral("5"), QStringLiteral("篮球鞋")},
        {QStringLiteral("101"), QStringLiteral("5"), QStringLiteral("不是这一条")},
    });
    tables.leafParts[2] = LeafPartText({
        {QStringLiteral("12"), QStringLiteral("6"), QStringLiteral("iPod耳机")},
        {QStringLiteral("123"), QStringLiteral("6"), QStringLiteral("耳塞保护套")},
        {QStringLiteral("1512"), QStringLiteral("7"), QStringLiteral("机")},
        {QStringLiteral("801"), QStringLiteral("8"), QStringLiteral("腰带")},
        {QStringLiteral("951"), QStringLiteral("9"), QStringLiteral("常规洗衣液")},
        {QStringLiteral("1001"), QStringLiteral("10"), QStringLiteral("香")},
    });
    tables.leafParts[3] = LeafPartText(
        {{QStringLiteral("901"), QStringLiteral("1"), QStringLiteral("无尾记录")}}, false);
    return tables;
}

const CategoryIndex& FixtureIndex() {
    static const CategoryIndex index = BuildCategoryIndex(FixtureTables());
    return index;
}

QStringList ShownIds(const CategorySearch& search) {
    QStringList ids;
    for (const CategoryMatch& match : search.shown)
        ids.append(FixtureIndex().leaves[match.leaf].id);
    return ids;
}

QStringList SuggestedIds(const QList<CategorySuggestion>& suggestions) {
    QStringList ids;
    for (const CategorySuggestion& suggestion : suggestions)
        ids.append(FixtureIndex().leaves[suggestion.leaf].id);
    return ids;
}

using Marks = QList<QPair<int, int>>;

} // namespace

class TestCategoryFind : public QObject {
    Q_OBJECT
private slots:
    void indexHoldsWhatTheLookupResolves();
    void foldingKeepsPositions();
    void searchFindsAndOrders_data();
    void searchFindsAndOrders();
    void searchMarksEveryMatch_data();
    void searchMarksEveryMatch();
    void searchShowsAtMostTheLimitAndCountsAll();
    void suggestionRanks_data();
    void suggestionRanks();
    void sellingPhrasesChangeNothing_data();
    void sellingPhrasesChangeNothing();
    void suggestionSaysWhichWordsMatched();
};

void TestCategoryFind::indexHoldsWhatTheLookupResolves() {
    const CategoryIndex& index = FixtureIndex();
    // 901 has no record after it; the second 101 is hidden by the first, as in the lookup.
    QStringList ids;
    for (const IndexedLeaf& leaf : index.leaves)
        ids.append(leaf.id);
    QCOMPARE(ids, (QStringList{u"101"_s, u"102"_s, u"201"_s, u"301"_s, u"401"_s, u"501"_s, u"12"_s,
                               u"123"_s, u"1512"_s, u"801"_s, u"951"_s, u"1001"_s}));
    const IndexedLeaf& leaf = index.leaves[index.leafById.value(QStringLiteral("201"))];
    QCOMPARE(leaf.path, QStringLiteral("童装/婴儿装/亲子装==>裙子==>连衣裙"));
    QCOMPARE(leaf.path.mid(leaf.nameStart), QStringLiteral("连衣裙"));
    QCOMPARE(index.leaves[index.leafById.value(QStringLiteral("1512"))].path,
             QStringLiteral("手机"));
    QCOMPARE(index.topLevels.size(), index.channelTopLevels.size());
    QVERIFY(index.channelTopLevels[index.topLevels.indexOf(QStringLiteral("淘小铺"))]);
    QVERIFY(!index.channelTopLevels[index.topLevels.indexOf(QStringLiteral("女装/女士精品"))]);
    QVERIFY(CategoryIndexBytes(index) > 0);
}

void TestCategoryFind::foldingKeepsPositions() {
    const QString text = QStringLiteral("ＭＰ３ iPod Ａｂｃ９ 女装！");
    const QString folded = FoldForSearch(text);
    QCOMPARE(folded, QStringLiteral("mp3 ipod abc9 女装！"));
    QCOMPARE(folded.size(), text.size());
}

void TestCategoryFind::searchFindsAndOrders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // Name matches first, shorter paths first; a match in a parent's name after them all.
    QTest::newRow("name before parent, shorter first")
        << QStringLiteral("连衣裙") << QStringList{u"101"_s, u"301"_s, u"201"_s, u"801"_s};
    QTest::newRow("spaces around are not searched")
        << QStringLiteral("  半身裙 ") << QStringList{u"102"_s};
    QTest::newRow("Latin letters in any case") << QStringLiteral("IPOD") << QStringList{u"12"_s};
    QTest::newRow("full-width letters and digits")
        << QStringLiteral("ＭＰ３") << QStringList{u"123"_s, u"12"_s};
    QTest::newRow("across a level") << QStringLiteral("裙子==>连") << QStringList{u"201"_s};
    QTest::newRow("an id finds its leaf first, then paths holding the digits")
        << QStringLiteral("123") << QStringList{u"123"_s};
    QTest::newRow("digits that are no id find paths only")
        << QStringLiteral("3") << QStringList{u"123"_s, u"12"_s};
    QTest::newRow("the id 12 is not the id 123") << QStringLiteral("12") << QStringList{u"12"_s};
    QTest::newRow("full-width digits find the id")
        << QStringLiteral("１５１２") << QStringList{u"1512"_s};
    QTest::newRow("an id hidden by an earlier record finds the earlier one")
        << QStringLiteral("101") << QStringList{u"101"_s};
    QTest::newRow("a record without its end is not there")
        << QStringLiteral("无尾记录") << QStringList{};
    QTest::newRow("not across two paths") << QStringLiteral("连衣裙\n女装") << QStringList{};
    QTest::newRow("empty") << QStringLiteral("   ") << QStringList{};
    QTest::newRow("exact: other characters do not match")
        << QStringLiteral("连衣群") << QStringList{};
}

void TestCategoryFind::searchFindsAndOrders() {
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    const CategorySearch search = FindCategories(FixtureIndex(), text);
    QCOMPARE(ShownIds(search), ids);
    QCOMPARE(search.total, int(ids.size()));
}

void TestCategoryFind::searchMarksEveryMatch_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("id");
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<bool>("inName");
    QTest::newRow("twice in one path")
        << QStringLiteral("裙") << QStringLiteral("201") << Marks{{13, 1}, {20, 1}} << true;
    QTest::newRow("folded") << QStringLiteral("mp") << QStringLiteral("123")
                            << Marks{{9, 2}, {13, 2}} << false;
    QTest::newRow("an id matched by id holds no mark")
        << QStringLiteral("1512") << QStringLiteral("1512") << Marks{} << false;
}

void TestCategoryFind::searchMarksEveryMatch() {
    QFETCH(QString, text);
    QFETCH(QString, id);
    QFETCH(Marks, marks);
    QFETCH(bool, inName);
    const CategorySearch search = FindCategories(FixtureIndex(), text);
    const int leaf = FixtureIndex().leafById.value(id, -1);
    for (const CategoryMatch& match : search.shown) {
        if (match.leaf != leaf)
            continue;
        Marks found;
        for (const PathMark& mark : match.marks)
            found.append({int(mark.start), int(mark.length)});
        QCOMPARE(found, marks);
        QCOMPARE(match.inName, inName);
        return;
    }
    QFAIL("the leaf is not listed");
}

void TestCategoryFind::searchShowsAtMostTheLimitAndCountsAll() {
    const CategorySearch search = FindCategories(FixtureIndex(), QStringLiteral("裙"), 2);
    // Paths of one length in the order of their texts.
    QCOMPARE(ShownIds(search), (QStringList{u"102"_s, u"101"_s}));
    QCOMPARE(search.total, 5);
}

void TestCategoryFind::suggestionRanks_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("notBefore"); // ids that must come after the first
    QTest::newRow("the leaf's own name, over the channel")
        << QStringLiteral("真丝连衣裙") << QStringLiteral("101")
        << QStringList{u"301"_s, u"201"_s, u"801"_s};
    QTest::newRow("a parent's name decides between equal leaves")
        << QStringLiteral("儿童裙子 连衣裙") << QStringLiteral("201")
        << QStringList{u"101"_s, u"301"_s};
    QTest::newRow("a longer word of the title over the word inside it")
        << QStringLiteral("Nike Kobe 科比男低帮篮球鞋 884445-500") << QStringLiteral("501")
        << QStringList{u"401"_s};
    QTest::newRow("a Latin word of the tree counts, model numbers do not")
        << QStringLiteral("苹果iPod耳机 A1234") << QStringLiteral("12") << QStringList{u"123"_s};
    QTest::newRow("a one-character name says less than a longer one the title holds part of")
        << QStringLiteral("洗衣液10斤装 薰衣草香") << QStringLiteral("951")
        << QStringList{u"1001"_s};
    QTest::newRow("one-level leaf")
        << QStringLiteral("智能手机 5G全网通") << QStringLiteral("1512") << QStringList{};
}

void TestCategoryFind::suggestionRanks() {
    QFETCH(QString, title);
    QFETCH(QString, first);
    QFETCH(QStringList, notBefore);
    const QStringList ids = SuggestedIds(SuggestCategories(FixtureIndex(), title));
    QVERIFY2(!ids.isEmpty(), qPrintable(title));
    QCOMPARE(ids.first(), first);
    QVERIFY(ids.size() <= SuggestionCount);
    for (const QString& id : notBefore)
        QVERIFY2(ids.indexOf(id) != 0, qPrintable(id));
}

void TestCategoryFind::sellingPhrasesChangeNothing_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("selling");
    QTest::newRow("around a name")
        << QStringLiteral("真丝连衣裙") << QStringLiteral("包邮正品2020新款真丝连衣裙特价清仓");
    QTest::newRow("a brand and a model number")
        << QStringLiteral("篮球鞋") << QStringLiteral("Nike篮球鞋 884445-500 官方旗舰店");
    QTest::newRow("nothing else") << QStringLiteral("") << QStringLiteral("包邮 新款 正品 代购");
}

void TestCategoryFind::sellingPhrasesChangeNothing() {
    QFETCH(QString, plain);
    QFETCH(QString, selling);
    QCOMPARE(SuggestedIds(SuggestCategories(FixtureIndex(), selling)),
             SuggestedIds(SuggestCategories(FixtureIndex(), plain)));
}

void TestCategoryFind::suggestionSaysWhichWordsMatched() {
    const QList<CategorySuggestion> suggestions =
        SuggestCategories(FixtureIndex(), QStringLiteral("包邮 女装 真丝连衣裙"));
    QVERIFY(!suggestions.isEmpty());
    QCOMPARE(FixtureIndex().leaves[suggestions.first().leaf].id, QStringLiteral("101"));
    QCOMPARE(suggestions.first().reasons, (QStringList{u"女装"_s, u"连衣裙"_s}));
    QVERIFY(SuggestCategories(FixtureIndex(), QStringLiteral("ABC-123 xyz")).isEmpty());
}

QTEST_GUILESS_MAIN(TestCategoryFind)
#include "test_category_find.moc"
