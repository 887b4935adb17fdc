/*
 * Checks three text functions against tables of rows: a cut that follows up to two opening markers
 * to an end marker, a cut that looks up its two markers independently, and a strip of outer
 * spaces, quotes and some control characters. Each _data slot fills a table, and Qt Test runs the
 * slot of the same name once per row, fetching values by column name. Comparisons are exact, so a
 * leftover space in a result counts.
 */
#include "text/marker_cuts.h"

#include <QTest>

using namespace limu;

// Qt Test pairs a slot with its table by name alone, so a slot and its _data twin must be renamed
// together.
class TestMarkerCuts : public QObject {
    Q_OBJECT
private slots:
    void threeMarkerCutFollowsMarkersInOrder_data();
    void threeMarkerCutFollowsMarkersInOrder();
    void twoMarkerCutSearchesBothMarkersFromTheStart_data();
    void twoMarkerCutSearchesBothMarkersFromTheStart();
    void stripRemovesBlanksAtTheEndsAndControlsAndQuotesEverywhere_data();
    void stripRemovesBlanksAtTheEndsAndControlsAndQuotesEverywhere();
};

void TestMarkerCuts::threeMarkerCutFollowsMarkersInOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");
    // Stands for a marker left out as well as for an empty result. QString compares null and empty
    // as equal, so the rows do not fix which of the two comes back.
    const QString none;
    QTest::newRow("bracketed value, blank second marker")
        << QStringLiteral("a[b]c") << QStringLiteral("[") << none << QStringLiteral("]")
        << QStringLiteral("b");
    // A blank end marker is not skipped as a blank first or second one is: without a place to
    // stop, the cut is empty.
    QTest::newRow("blank end marker gives nothing")
        << QStringLiteral("a[b]c") << QStringLiteral("[") << none << QStringLiteral("  ") << none;
    QTest::newRow("empty end marker gives nothing")
        << QStringLiteral("a[b]c") << none << none << none << none;
    QTest::newRow("missing first marker although end marker occurs")
        << QStringLiteral("a[b]c") << QStringLiteral("{") << none << QStringLiteral("]") << none;
    QTest::newRow("missing second marker") << QStringLiteral("a[b]c") << QStringLiteral("[")
                                           << QStringLiteral("x") << QStringLiteral("]") << none;
    QTest::newRow("missing end marker")
        << QStringLiteral("a[b]c") << QStringLiteral("[") << none << QStringLiteral(")") << none;
    QTest::newRow("second marker searched after the first")
        << QStringLiteral("x1y2z") << QStringLiteral("1") << QStringLiteral("2")
        << QStringLiteral("z") << none;
    QTest::newRow("blank second marker skipped")
        << QStringLiteral("x1y2z") << QStringLiteral("1") << none << QStringLiteral("z")
        << QStringLiteral("y2");
    // The 1 is at index 2, so the 2 at index 6 is used and the cut runs from 7 up to the ] at 8.
    // Looking for the 2 from the start would give "a1b".
    QTest::newRow("second marker before the first is not used")
        << QStringLiteral("2a1b]c2d]") << QStringLiteral("1") << QStringLiteral("2")
        << QStringLiteral("]") << QStringLiteral("d");
    QTest::newRow("end marker searched after the second")
        << QStringLiteral("]<a>b]") << QStringLiteral("<") << QStringLiteral(">")
        << QStringLiteral("]") << QStringLiteral("b");
    // Both opening markers are skipped, so the cut starts at index 0. A space taken as a real
    // marker would move the start past the first a.
    QTest::newRow("spaces-only markers are blank though the text holds spaces")
        << QStringLiteral("a b [c] d") << QStringLiteral(" ") << QStringLiteral("   ")
        << QStringLiteral("]") << QStringLiteral("a b [c");
    // The marker's own trailing space is consumed with it. Trimmed to "k=", it would leave a space
    // before the v.
    QTest::newRow("markers used untrimmed") << QStringLiteral("k= v ;k=w;") << QStringLiteral("k= ")
                                            << none << QStringLiteral(";") << QStringLiteral("v ");
    QTest::newRow("end marker right after the start gives nothing")
        << QStringLiteral("a[]c") << QStringLiteral("[") << none << QStringLiteral("]") << none;
    QTest::newRow("result not trimmed") << QStringLiteral("[ b ]") << QStringLiteral("[") << none
                                        << QStringLiteral("]") << QStringLiteral(" b ");
    QTest::newRow("case-sensitive search")
        << QStringLiteral("A[b]c") << QStringLiteral("a") << none << QStringLiteral("]") << none;
    QTest::newRow("tab marker is not blank") << QStringLiteral("a\tb]") << QStringLiteral("\t")
                                             << none << QStringLiteral("]") << QStringLiteral("b");
    QTest::newRow("first occurrence of each marker")
        << QStringLiteral("<1><2>") << QStringLiteral("<") << none << QStringLiteral(">")
        << QStringLiteral("1");
    QTest::newRow("empty text") << QString() << none << none << QStringLiteral("]") << none;
    QTest::newRow("multi-character markers around Chinese text")
        << QStringLiteral("<title>栎目【新】</title>") << QStringLiteral("<title>") << none
        << QStringLiteral("</title>") << QStringLiteral("栎目【新】");
}

void TestMarkerCuts::threeMarkerCutFollowsMarkersInOrder() {
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(ThreeMarkerCut(text, first, second, end), expected);
}

void TestMarkerCuts::twoMarkerCutSearchesBothMarkersFromTheStart_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");
    const QString none;
    const QString open = QStringLiteral("[");
    const QString close = QStringLiteral("]");
    QTest::newRow("[x]") << QStringLiteral("[x]") << open << close << QStringLiteral("x");
    QTest::newRow("[] holds nothing") << QStringLiteral("[]") << open << close << none;
    // The first ] is at index 0, before the [ at 2. The later ] at 4 is not tried, so the b is not
    // returned; a search that went on from the [ would find it.
    QTest::newRow("]a[b: first end before first start")
        << QStringLiteral("]a[b]") << open << close << none;
    QTest::newRow("missing start") << QStringLiteral("x]") << open << close << none;
    QTest::newRow("missing end") << QStringLiteral("[x") << open << close << none;
    // The b is found at index 1, but the start marker ends at 2, which makes the length -1.
    // QString::mid reads -1 as "the rest of the text" and would give "c", so this case needs an
    // empty result of its own.
    QTest::newRow("end inside the start marker")
        << QStringLiteral("abc") << QStringLiteral("ab") << QStringLiteral("b") << none;
    QTest::newRow("empty start counts as found at the start")
        << QStringLiteral("ab]c") << none << close << QStringLiteral("ab");
    QTest::newRow("empty end always gives nothing")
        << QStringLiteral("[x]") << open << none << none;
    QTest::newRow("empty text") << QString() << none << close << none;
    // Spaces are real markers here, unlike in the three-marker cut: the result starts at index 2
    // and stops before the c at 4.
    QTest::newRow("blank markers are not skipped") << QStringLiteral("a b c") << QStringLiteral(" ")
                                                   << QStringLiteral("c") << QStringLiteral("b ");
    QTest::newRow("table record: key between first i and first d")
        << QStringLiteral("*i12dxyz") << QStringLiteral("i") << QStringLiteral("d")
        << QStringLiteral("12");
    QTest::newRow("d right after i")
        << QStringLiteral("*idxyz") << QStringLiteral("i") << QStringLiteral("d") << none;
}

void TestMarkerCuts::twoMarkerCutSearchesBothMarkersFromTheStart() {
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    QCOMPARE(TwoMarkerCut(text, start, end), expected);
}

void TestMarkerCuts::stripRemovesBlanksAtTheEndsAndControlsAndQuotesEverywhere_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Trimming comes before the removal of tabs: the outer tabs shield the inner spaces, which
    // therefore stay. The other order would give "a".
    QTest::newRow("tab space a space tab") << QStringLiteral("\t a \t") << QStringLiteral(" a ");
    QTest::newRow("quotes only") << QStringLiteral("\"'\"''") << QString();
    QTest::newRow("spaces only") << QStringLiteral("    ") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("line breaks and quotes inside")
        << QStringLiteral("  \"a\r\nb'c\"  ") << QStringLiteral("abc");
    QTest::newRow("space next to a removed quote stays")
        << QStringLiteral("\" 12 \"") << QStringLiteral(" 12 ");
    // QString::trimmed would drop all three of these characters, so it cannot replace the trimming
    // of plain spaces. Vertical tab and form feed also stay, unlike tab, carriage return and line
    // feed.
    QTest::newRow("other white space kept")
        << QStringLiteral("\u3000x\v\f") << QStringLiteral("\u3000x\v\f");
    QTest::newRow("plain value unchanged")
        << QStringLiteral("50012345") << QStringLiteral("50012345");
}

void TestMarkerCuts::stripRemovesBlanksAtTheEndsAndControlsAndQuotesEverywhere() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StripQuotesAndControls(text), expected);
}

QTEST_MAIN(TestMarkerCuts)
#include "test_marker_cuts.moc"
