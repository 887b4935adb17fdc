#include "query/rule_extensions.h"
#include "query/rule_table.h"

#include <QTest>

using namespace limu;

namespace {

using Slots = QMap<int, QString>;

RuleTable Rules(const Slots& values) {
    RuleTable rules;
    for (auto it = values.begin(); it != values.end(); ++it)
        rules[it.key()] = it.value();
    return rules;
}

Slots NonEmptyOrSetSlots(const RuleTable& rules, const QList<int>& alsoReport) {
    Slots found;
    for (int i = 0; i < static_cast<int>(rules.size()); ++i) {
        if (!rules[i].isEmpty() || alsoReport.contains(i))
            found.insert(i, rules[i]);
    }
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Slots)

class TestRuleTable : public QObject {
    Q_OBJECT
private slots:
    void parseStoresValuesInNamedSlots_data();
    void parseStoresValuesInNamedSlots();
    void indexBoundsLeaveEveryOtherSlotAsItWas_data();
    void indexBoundsLeaveEveryOtherSlotAsItWas();
    void markerTestNeedsATextButNotAMarker_data();
    void markerTestNeedsATextButNotAMarker();
    void categoryIdTakesTheFirstCutThatIsNotEmptyOnceStripped_data();
    void categoryIdTakesTheFirstCutThatIsNotEmptyOnceStripped();
    void titleFallsBackThenLosesRemovalTextsInOrder_data();
    void titleFallsBackThenLosesRemovalTextsInOrder();
    void extensionsNeedExt1Exactly_data();
    void extensionsNeedExt1Exactly();
};

void TestRuleTable::parseStoresValuesInNamedSlots_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<Slots>("expected");
    // Slot 7 is listed so that an empty value stored there is compared too.
    QTest::newRow("marker pair then two values") << QStringLiteral("get_lm2#99#ab#3#cd#5#")
                                                 << Slots{{99, QStringLiteral("get_lm2")},
                                                          {3, QStringLiteral("ab")},
                                                          {5, QStringLiteral("cd")},
                                                          {7, QString()}};
    QTest::newRow("index 100 dropped, later pair kept")
        << QStringLiteral("x#100#y#2#") << Slots{{2, QStringLiteral("y")}, {7, QString()}};
    QTest::newRow("negative index") << QStringLiteral("x#-1#") << Slots{{7, QString()}};
    QTest::newRow("index not a number") << QStringLiteral("x#a#") << Slots{{7, QString()}};
    QTest::newRow("index with a blank") << QStringLiteral("x# 4#") << Slots{{7, QString()}};
    QTest::newRow("empty index") << QStringLiteral("x##y#4#")
                                 << Slots{{4, QStringLiteral("y")}, {7, QString()}};
    QTest::newRow("huge index") << QStringLiteral("x#99999999999999999999#y#0#")
                                << Slots{{0, QStringLiteral("y")}, {7, QString()}};
    QTest::newRow("leading zero") << QStringLiteral("x#07#") << Slots{{7, QStringLiteral("x")}};
    QTest::newRow("later pair replaces earlier")
        << QStringLiteral("a#4#b#4#") << Slots{{4, QStringLiteral("b")}, {7, QString()}};
    QTest::newRow("trailing value without index ignored")
        << QStringLiteral("a#4#tail") << Slots{{4, QStringLiteral("a")}, {7, QString()}};
    QTest::newRow("trailing value and separator without index")
        << QStringLiteral("a#4#tail#") << Slots{{4, QStringLiteral("a")}, {7, QString()}};
    QTest::newRow("empty value") << QStringLiteral("x#7##7#") << Slots{{7, QString()}};
    QTest::newRow("values keep line breaks and blanks verbatim")
        << QStringLiteral(" a\r\nb #1#\n#2#")
        << Slots{{1, QStringLiteral(" a\r\nb ")}, {2, QStringLiteral("\n")}, {7, QString()}};
    QTest::newRow("no separator") << QStringLiteral("get_lm2") << Slots{{7, QString()}};
    QTest::newRow("empty body") << QString() << Slots{{7, QString()}};
    QTest::newRow("Chinese values")
        << QStringLiteral("商品名称#15#<em>#16#")
        << Slots{{15, QStringLiteral("商品名称")}, {16, QStringLiteral("<em>")}, {7, QString()}};
}

void TestRuleTable::parseStoresValuesInNamedSlots() {
    QFETCH(QString, body);
    QFETCH(Slots, expected);
    const RuleTable rules = ParseRuleTable(body);
    QCOMPARE(NonEmptyOrSetSlots(rules, expected.keys()), expected);
}

void TestRuleTable::indexBoundsLeaveEveryOtherSlotAsItWas_data() {
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("stored"); // in slot 99
    QTest::newRow("99, the last slot") << QStringLiteral("99") << true;
    QTest::newRow("100, one past it") << QStringLiteral("100") << false;
    QTest::newRow("a number far past it") << QStringLiteral("4294967395") << false;
    QTest::newRow("past it by a multiple of the table") << QStringLiteral("199") << false;
}

void TestRuleTable::indexBoundsLeaveEveryOtherSlotAsItWas() {
    QFETCH(QString, index);
    QFETCH(bool, stored);
    // Every slot filled first, then the pair under test, then one more pair after it.
    QString body;
    RuleTable expected;
    for (int slot = 0; slot < 99; ++slot) {
        expected[size_t(slot)] = QStringLiteral("v%1").arg(slot);
        body += expected[size_t(slot)] + QLatin1Char('#') + QString::number(slot) + u'#';
    }
    body += QStringLiteral("probe#") + index + QStringLiteral("#after#0#");
    expected[0] = QStringLiteral("after");
    if (stored)
        expected[99] = QStringLiteral("probe");

    const RuleTable rules = ParseRuleTable(body);
    for (size_t slot = 0; slot < rules.size(); ++slot)
        QCOMPARE(rules[slot], expected[slot]);
}

void TestRuleTable::markerTestNeedsATextButNotAMarker_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("contains");
    QTest::newRow("marker inside") << QStringLiteral("abc") << QStringLiteral("b") << true;
    QTest::newRow("marker absent") << QStringLiteral("abc") << QStringLiteral("x") << false;
    QTest::newRow("case differs") << QStringLiteral("abc") << QStringLiteral("B") << false;
    QTest::newRow("empty marker") << QStringLiteral("abc") << QString() << true;
    QTest::newRow("empty text, empty marker") << QString() << QString() << false;
    QTest::newRow("empty text") << QString() << QStringLiteral("a") << false;
    QTest::newRow("blank marker is searched as it is")
        << QStringLiteral("ab") << QStringLiteral(" ") << false;
}

void TestRuleTable::markerTestNeedsATextButNotAMarker() {
    QFETCH(QString, text);
    QFETCH(QString, marker);
    QFETCH(bool, contains);
    QCOMPARE(ContainsMarker(text, marker), contains);
}

void TestRuleTable::categoryIdTakesTheFirstCutThatIsNotEmptyOnceStripped_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<Slots>("rules");
    QTest::addColumn<QString>("expected");
    const Slots threeCuts{{0, QStringLiteral("cid=")},   {2, QStringLiteral(";")},
                          {3, QStringLiteral("catId:")}, {5, QStringLiteral(",")},
                          {6, QStringLiteral("<c>")},    {7, QStringLiteral("[")},
                          {8, QStringLiteral("]")}};
    QTest::newRow("first cut") << QStringLiteral("cid= 50012 ;catId:1,<c>[2]") << threeCuts
                               << QStringLiteral("50012");
    QTest::newRow("quotes-only first cut counts as empty")
        << QStringLiteral("cid=\"'\" ;catId:1,<c>[2]") << threeCuts << QStringLiteral("1");
    QTest::newRow("blanks and line break only: second cut")
        << QStringLiteral("cid= \r\n ;catId:1,") << threeCuts << QStringLiteral("1");
    QTest::newRow("third cut when the first two find nothing")
        << QStringLiteral("cid=;catId:\t,<c>x[2]") << threeCuts << QStringLiteral("2");
    QTest::newRow("nothing found") << QStringLiteral("no markers here") << threeCuts << QString();
    QTest::newRow("result keeps inner quotes, loses only blanks")
        << QStringLiteral("cid= \"50012\" ;") << threeCuts << QStringLiteral("\"50012\"");
    QTest::newRow("all-quote last cut is still the result")
        << QStringLiteral("cid=;catId:,<c>[ '' ]") << threeCuts << QStringLiteral("''");
    QTest::newRow("empty rule table") << QStringLiteral("cid=5;") << Slots{} << QString();
}

void TestRuleTable::categoryIdTakesTheFirstCutThatIsNotEmptyOnceStripped() {
    QFETCH(QString, page);
    QFETCH(Slots, rules);
    QFETCH(QString, expected);
    QCOMPARE(ExtractCategoryId(page, Rules(rules)), expected);
}

void TestRuleTable::titleFallsBackThenLosesRemovalTextsInOrder_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<Slots>("rules");
    QTest::addColumn<QString>("expected");
    const Slots cuts{{9, QStringLiteral("<title>")},
                     {11, QStringLiteral("</title>")},
                     {12, QStringLiteral("<h1>")},
                     {14, QStringLiteral("</h1>")}};
    auto with = [&cuts](const Slots& removals) {
        Slots all = cuts;
        for (auto it = removals.begin(); it != removals.end(); ++it)
            all.insert(it.key(), it.value());
        return all;
    };
    QTest::newRow("first cut trimmed")
        << QStringLiteral("<title> 红色 T恤 </title>") << cuts << QStringLiteral("红色 T恤");
    QTest::newRow("second cut when the first holds only quotes")
        << QStringLiteral("<title>''</title><h1>杯子</h1>") << cuts << QStringLiteral("杯子");
    QTest::newRow("quotes kept in a title that has more")
        << QStringLiteral("<title>\"A\" cup</title>") << cuts << QStringLiteral("\"A\" cup");
    QTest::newRow("slot 15 empty, slot 16 removed everywhere")
        << QStringLiteral("<title>-tb-杯-tb-子-tb-</title>") << with({{16, QStringLiteral("-tb-")}})
        << QStringLiteral("杯子");
    QTest::newRow("removals in the order 15, 16, 17")
        << QStringLiteral("<title>abxcdy</title>")
        << with({{15, QStringLiteral("x")}, {16, QStringLiteral("bc")}, {17, QStringLiteral("ad")}})
        << QStringLiteral("y");
    QTest::newRow("removal does not repeat on the text it leaves")
        << QStringLiteral("<title>aabb</title>")
        << with({{15, QStringLiteral("ab")}, {16, QStringLiteral("xx")}}) << QStringLiteral("ab");
    QTest::newRow("removal is case-sensitive")
        << QStringLiteral("<title>Tmall tmall</title>") << with({{15, QStringLiteral("tmall")}})
        << QStringLiteral("Tmall");
    QTest::newRow("trim after removal")
        << QStringLiteral("<title>杯子 -天猫</title>") << with({{17, QStringLiteral("-天猫")}})
        << QStringLiteral("杯子");
    QTest::newRow("nothing found") << QStringLiteral("<p>x</p>") << cuts << QString();
}

void TestRuleTable::titleFallsBackThenLosesRemovalTextsInOrder() {
    QFETCH(QString, page);
    QFETCH(Slots, rules);
    QFETCH(QString, expected);
    QCOMPARE(ExtractTitle(page, Rules(rules)), expected);
}

void TestRuleTable::extensionsNeedExt1Exactly_data() {
    QTest::addColumn<Slots>("rules");
    QTest::addColumn<QStringList>("markers");
    QTest::addColumn<bool>("renderedRead");
    // Markers in slots 30 to 34, an empty one among them; slot 36 is reserved and means nothing.
    const Slots extensions{{30, QStringLiteral("login_jump")}, {31, QString()},
                           {32, QStringLiteral("Punish")},     {34, QStringLiteral(" ")},
                           {35, QStringLiteral("1")},          {36, QStringLiteral("x")}};
    auto with = [&extensions](const QString& slot29, const QString& slot35) {
        Slots all = extensions;
        all.insert(29, slot29);
        all.insert(35, slot35);
        return all;
    };
    const QStringList named = {QStringLiteral("login_jump"), QStringLiteral("Punish"),
                               QStringLiteral(" ")};
    QTest::newRow("ext1: markers in slot order, rendered read")
        << with(QStringLiteral("ext1"), QStringLiteral("1")) << named << true;
    QTest::newRow("ext1, slot 35 not exactly 1")
        << with(QStringLiteral("ext1"), QStringLiteral(" 1")) << named << false;
    QTest::newRow("ext2: nothing")
        << with(QStringLiteral("ext2"), QStringLiteral("1")) << QStringList() << false;
    QTest::newRow("blank after ext1: nothing")
        << with(QStringLiteral("ext1 "), QStringLiteral("1")) << QStringList() << false;
    QTest::newRow("capital EXT1: nothing")
        << with(QStringLiteral("EXT1"), QStringLiteral("1")) << QStringList() << false;
    QTest::newRow("slot 29 empty: nothing")
        << with(QString(), QStringLiteral("1")) << QStringList() << false;
}

void TestRuleTable::extensionsNeedExt1Exactly() {
    QFETCH(Slots, rules);
    QFETCH(QStringList, markers);
    QFETCH(bool, renderedRead);
    const RuleTable table = Rules(rules);
    QCOMPARE(MoreBlockedPageMarkers(table), markers);
    QCOMPARE(RenderedReadOn(table), renderedRead);
}

QTEST_MAIN(TestRuleTable)
#include "test_rule_table.moc"
