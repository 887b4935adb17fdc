/*
 * Checks the text coding of the stored tables in both directions. Decoding rows pin the rule
 * itself: a stored unit gains ShiftBase plus the last decimal digit of the plain unit before it,
 * while an escape mark lets the next character through unchanged. Encoding rows pin which of the
 * two forms is chosen, and fixed and random texts are then encoded, decoded and compared, with
 * KeepsStructure judging the stored form. The last tests hand the encoder a predicate that refuses
 * units, first to force escapes and then to leave no usable form.
 */
#include "query/table_format.h"
#include "query/table_text.h"

#include <QRandomGenerator>
#include <QTest>

using namespace limu;
using limu::table_format::EscapeMark;
using limu::table_format::RecordSeparator;
using limu::table_format::ShiftBase;

namespace {

// Takes ints so that rows can write sums such as 65 - ShiftBase without casts. Each value is
// reduced modulo 65536 to one UTF-16 unit, and units that are no character by themselves, such as
// a lone 0xD800, are kept.
QString Units(std::initializer_list<int> units) {
    QString text;
    for (const int unit : units)
        text.append(QChar(static_cast<char16_t>(unit)));
    return text;
}

// Gives the units as hexadecimal numbers with blanks between them, so AB becomes 41 42. Control
// characters and lone surrogates stay readable this way when a comparison fails.
QString Hex(const QString& text) {
    QStringList units;
    for (const QChar c : text)
        units.append(QString::number(c.unicode(), 16));
    return units.join(u' ');
}

// Whatever the encoder chose, the stored text must keep the table's structure: no record
// separator, no prefix record start in a prefix text, and escape marks only as escapes, each
// followed by a character that is not one.
bool KeepsStructure(const QString& stored, TableTextKind kind, int escapes) {
    // The search covers the whole text, so a separator is rejected even right after an escape
    // mark, although the decoder accepts it there.
    if (stored.contains(QChar(RecordSeparator)))
        return false;
    if (kind == TableTextKind::Prefix && stored.contains(QChar(table_format::PrefixKeyStart)))
        return false;
    int marks = 0;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] != QChar(EscapeMark))
            continue;
        ++marks;
        // A mark in last place escapes nothing, and of two marks in a row the second is no escaped
        // character, so either would break the match between marks and escapes.
        if (i + 1 >= stored.size() || stored[i + 1] == QChar(EscapeMark))
            return false;
        // Steps over the escaped character, so that the loop goes on with the unit after it.
        ++i;
    }
    return marks == escapes;
}

QString RandomText(QRandomGenerator& random, int length, char16_t low, char16_t high) {
    QString text;
    for (int i = 0; i < length; ++i) {
        // bounded() leaves out its upper limit, hence the 1 added to make high itself possible.
        // The sum is made in int, so a high of 0xFFFF gives 0x10000 and does not wrap to 0.
        const auto unit = static_cast<char16_t>(random.bounded(int(low), int(high) + 1));
        text.append(QChar(unit));
    }
    return text;
}

} // namespace

// Lets the enum travel in a QVariant, which addColumn and QFETCH rely on. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(TableTextKind)

class TestTableText : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data, which supplies its rows
    // and is not run as a test itself. Renaming one means renaming both.
    void decodeShiftsByBaseAndPreviousDigit_data();
    void decodeShiftsByBaseAndPreviousDigit();
    void encodeGivesTheShiftedFormWhereItIsSafe_data();
    void encodeGivesTheShiftedFormWhereItIsSafe();
    void encodeRoundTripsAndKeepsStructure_data();
    void encodeRoundTripsAndKeepsStructure();
    void encodeRoundTripsRandomTexts_data();
    void encodeRoundTripsRandomTexts();
    void encodeStoresOnlyUnitsTheTablesCanCarry();
    void encodeFailsWhereNoFormSurvives_data();
    void encodeFailsWhereNoFormSurvives();
};

void TestTableText::decodeShiftsByBaseAndPreviousDigit_data() {
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("plain");
    const int esc = EscapeMark;
    // ShiftBase is 7, as the encoder row that stores U+8007 as U+8000 shows. AB is therefore
    // stored as 58 and 54: 58 + 7 = 65, then 54 + 7 + 5 = 66.
    QTest::newRow("AB: second shift adds the digit 5 of A")
        << Units({65 - ShiftBase, 66 - (ShiftBase + 5)}) << QStringLiteral("AB");
    // As a signed 16-bit value 0x9000 is -28672, which passes on 2. Read as unsigned it would be
    // 36864 and pass on 4, and the A after it would come out wrong.
    QTest::newRow("U+9000 passes the digit 2 of its signed value")
        << Units({0x9000 - ShiftBase, 'A' - (ShiftBase + 2)}) << QStringLiteral("\u9000A");
    // The signed value is -32768, so the digit is 8 without its sign, and A is stored as 65 - 15 =
    // 50.
    QTest::newRow("U+8000 passes the digit 8 of 32768")
        << Units({esc, 0x8000, 'A' - (ShiftBase + 8)}) << QStringLiteral("\u8000A");
    // An escaped character still sets the digit for its successor: z is 122 and passes on 2, so a
    // is stored as 97 - 9 = 88.
    QTest::newRow("escape at the start: next unchanged, then shifted by its digit")
        << Units({esc, 'z', 'a' - (ShiftBase + 2)}) << QStringLiteral("za");
    QTest::newRow("two escapes in a row: character unchanged")
        << Units({'A' - ShiftBase, esc, esc, 'q', 'r' - (ShiftBase + 3)}) << QStringLiteral("Aqr");
    // The separator passes on the digit 0, so b is shifted by ShiftBase alone.
    QTest::newRow("escaped separator in the middle")
        << Units({'A' - ShiftBase, esc, RecordSeparator, 'b' - ShiftBase})
        << QStringLiteral("A篼b");
    QTest::newRow("trailing escape outputs nothing")
        << Units({'A' - ShiftBase, esc}) << QStringLiteral("A");
    QTest::newRow("escape only") << Units({esc}) << QString();
    // The stored units count as -2 and -1: -2 + 7 = 5, then -1 + 7 + 5 = 11. Crossing zero from
    // below is a normal decode, unlike crossing U+7FFF from below.
    QTest::newRow("wrap past U+FFFF to small units")
        << Units({0xFFFE, 0xFFFF}) << Units({-2 + ShiftBase, -1 + ShiftBase + 5});
    QTest::newRow("sum exactly U+7FFF") << Units({0x7FFF - ShiftBase}) << Units({0x7FFF});
    QTest::newRow("sum past U+7FFF at the start is malformed")
        << Units({0x7FFF - ShiftBase + 1}) << QString();
    // The A before the bad unit decodes well, yet the result is empty: a malformed text gives no
    // partial output.
    QTest::newRow("sum past U+7FFF later drops the whole text")
        << Units({'A' - ShiftBase, 0x7FFF - ShiftBase - 5 + 1}) << QString();
    QTest::newRow("escaped U+7FFF is not malformed") << Units({esc, 0x7FFF}) << Units({0x7FFF});
    QTest::newRow("empty") << QString() << QString();
}

void TestTableText::decodeShiftsByBaseAndPreviousDigit() {
    QFETCH(QString, encoded);
    QFETCH(QString, plain);
    QCOMPARE(Hex(DecodeTableText(encoded)), Hex(plain));
}

void TestTableText::encodeGivesTheShiftedFormWhereItIsSafe_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<TableTextKind>("kind");
    QTest::addColumn<QString>("stored");
    const int esc = EscapeMark;
    const auto leaf = TableTextKind::Leaf;
    const auto prefix = TableTextKind::Prefix;
    QTest::newRow("AB shifted") << QStringLiteral("AB") << leaf
                                << Units({65 - ShiftBase, 66 - (ShiftBase + 5)});
    // Shifting would leave a bare escape mark in the stored text, which the decoder would take as
    // the start of an escape.
    QTest::newRow("unit that would store as the escape mark")
        << Units({EscapeMark + ShiftBase}) << leaf << Units({esc, EscapeMark + ShiftBase});
    QTest::newRow("unit that would store as the separator")
        << Units({RecordSeparator + ShiftBase}) << leaf
        << Units({esc, RecordSeparator + ShiftBase});
    // The plain unit is 105 + 7 = 112, the letter p. Shifted it becomes i, which may not occur in
    // a prefix text, whereas the leaf row below stores the same letter as i.
    QTest::newRow("unit that would store as i: escaped in a prefix")
        << Units({'i' + ShiftBase}) << prefix << Units({esc, 'i' + ShiftBase});
    QTest::newRow("unit that would store as i: shifted in a leaf")
        << Units({'i' + ShiftBase}) << leaf << QStringLiteral("i");
    QTest::newRow("plain i in a prefix is stored shifted")
        << QStringLiteral("i") << prefix << Units({'i' - ShiftBase});
    // 3 - 7 is -4, stored as 0xFFFC, which decodes back to 3 by the same wrap.
    QTest::newRow("small unit wraps below zero")
        << Units({0x0003}) << leaf << Units({0x10003 - ShiftBase});
    QTest::newRow("plain escape mark wraps below zero")
        << Units({EscapeMark}) << leaf << Units({0x10000 + EscapeMark - ShiftBase});
    // Shifted, U+8000 would be stored as 0x7FF9, and 0x7FF9 + 7 passes U+7FFF, which the decoder
    // treats as malformed.
    QTest::newRow("U+8000 would overflow the decode: escaped")
        << Units({0x8000, 'A'}) << leaf << Units({esc, 0x8000, 'A' - (ShiftBase + 8)});
    // The digit before decides: 3 is 51 and passes on 1, so the shifted form would be 0x8007 - 8 =
    // 0x7FFF and overflow on decoding. In first place the shift is 7, which gives 0x8000, a
    // negative value that can take the sum.
    QTest::newRow("U+8007 after a digit 1 would overflow: escaped")
        << Units({'3', 0x8007}) << leaf << Units({'3' - ShiftBase, esc, 0x8007});
    QTest::newRow("U+8007 first is safe") << Units({0x8007}) << leaf << Units({0x8000});
}

void TestTableText::encodeGivesTheShiftedFormWhereItIsSafe() {
    QFETCH(QString, plain);
    QFETCH(TableTextKind, kind);
    QFETCH(QString, stored);
    const EncodedText encoded = EncodeTableText(plain, kind);
    QVERIFY(encoded.ok);
    QCOMPARE(Hex(encoded.text), Hex(stored));
    // The reported count must equal the marks present in the stored text.
    QCOMPARE(encoded.escapes, int(stored.count(QChar(EscapeMark))));
    QCOMPARE(Hex(DecodeTableText(encoded.text)), Hex(plain));
}

void TestTableText::encodeRoundTripsAndKeepsStructure_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<TableTextKind>("kind");
    // Every text runs as prefix and as leaf, because the two kinds allow different stored units.
    // Nothing is said here about the stored form; the rows ask for a round trip and an intact
    // structure.
    const QList<std::pair<const char*, QString>> texts = {
        {"path with level marks", QStringLiteral("女装/女士精品^套装/学生校服/工作制服^")},
        {"leaf name", QStringLiteral("职业女裙套装")},
        {"ascii with i and d", QStringLiteral("iPad/iPhone dd ii")},
        {"control characters", Units({0, 1, 2, 9, 10, 13, 31})},
        {"high units", Units({0x7FF0, 0x7FFF, 0x8000, 0x8009, 0xD800, 0xFFFF})},
        {"no-break space", QStringLiteral("影音\u00A0电器")},
        {"plain separator", QStringLiteral("a篼b篼")},
        {"empty", QString()},
    };
    for (const auto& [name, text] : texts) {
        QTest::addRow("%s, prefix", name) << text << TableTextKind::Prefix;
        QTest::addRow("%s, leaf", name) << text << TableTextKind::Leaf;
    }
}

void TestTableText::encodeRoundTripsAndKeepsStructure() {
    QFETCH(QString, plain);
    QFETCH(TableTextKind, kind);
    const EncodedText encoded = EncodeTableText(plain, kind);
    QVERIFY(encoded.ok);
    QCOMPARE(Hex(DecodeTableText(encoded.text)), Hex(plain));
    QVERIFY2(KeepsStructure(encoded.text, kind, encoded.escapes), qPrintable(Hex(encoded.text)));
}

void TestTableText::encodeRoundTripsRandomTexts_data() {
    QTest::addColumn<TableTextKind>("kind");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("all units, prefix") << TableTextKind::Prefix << 0 << 0xFFFF;
    QTest::newRow("all units, leaf") << TableTextKind::Leaf << 0 << 0xFFFF;
    QTest::newRow("ascii, prefix") << TableTextKind::Prefix << 0 << 0x7F;
    // Units from U+8000 to U+800F are escaped or shifted depending on the digit before them, since
    // a shift ranges from 7 to 16.
    QTest::newRow("around the signed edge, leaf") << TableTextKind::Leaf << 0x7FE0 << 0x8020;
    // A plain unit 7 to 16 above the separator can be shifted onto it, so the range of 40 on both
    // sides covers all such collisions.
    QTest::newRow("around the separator, prefix")
        << TableTextKind::Prefix << RecordSeparator - 40 << RecordSeparator + 40;
}

void TestTableText::encodeRoundTripsRandomTexts() {
    QFETCH(TableTextKind, kind);
    QFETCH(int, low);
    QFETCH(int, high);
    // The fixed seed gives the same texts on each run, so a failure can be repeated. Each row
    // starts its own generator and does not depend on the rows before it.
    QRandomGenerator random(20200727);
    for (int round = 0; round < 2000; ++round) {
        const QString plain =
            RandomText(random, random.bounded(1, 40), char16_t(low), char16_t(high));
        const EncodedText encoded = EncodeTableText(plain, kind);
        QVERIFY2(encoded.ok, qPrintable(Hex(plain)));
        QCOMPARE(Hex(DecodeTableText(encoded.text)), Hex(plain));
        QVERIFY2(KeepsStructure(encoded.text, kind, encoded.escapes),
                 qPrintable(Hex(encoded.text)));
    }
}

// With a predicate the encoder must pick forms whose units are all accepted, escape marks
// included. The texts are chosen so that one form always survives: the CJK units are storable
// unshifted, and the ASCII ones stay at 0x10 or above after the largest shift of 16.
void TestTableText::encodeStoresOnlyUnitsTheTablesCanCarry() {
    // A stand-in for a legacy character set: ASCII and the common CJK block only.
    const auto storable = [](char16_t unit) {
        return (unit >= 0x01 && unit < 0x80) || (unit >= 0x4E00 && unit <= 0x9FA5);
    };
    QRandomGenerator random(42);
    int escaped = 0;
    for (int round = 0; round < 2000; ++round) {
        QString plain = RandomText(random, random.bounded(1, 20), 0x4E00, 0x4E40) +
                        RandomText(random, random.bounded(0, 5), 0x20, 0x7E);
        const auto kind = round % 2 ? TableTextKind::Prefix : TableTextKind::Leaf;
        const EncodedText encoded = EncodeTableText(plain, kind, storable);
        QVERIFY2(encoded.ok, qPrintable(Hex(plain)));
        for (const QChar c : encoded.text)
            QVERIFY2(storable(c.unicode()), qPrintable(Hex(encoded.text)));
        QCOMPARE(Hex(DecodeTableText(encoded.text)), Hex(plain));
        QVERIFY(KeepsStructure(encoded.text, kind, encoded.escapes));
        escaped += encoded.escapes;
    }
    // CJK near the lower edge of the block shifts out of it, so the refusals were met.
    QVERIFY(escaped > 0);
}

// Escaping keeps the character itself in the stored text, so it cannot rescue a separator, an
// escape mark, or an i in a prefix. Refusing the shifted unit is then enough to make the encoding
// fail.
void TestTableText::encodeFailsWhereNoFormSurvives_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<TableTextKind>("kind");
    QTest::addColumn<QString>("refused"); // units storable refuses
    // A plain separator is harmless once shifted, but has no escaped form.
    QTest::newRow("plain separator whose shifted form is refused, leaf")
        << QStringLiteral("a篼") << TableTextKind::Leaf << Units({RecordSeparator - ShiftBase - 7});
    QTest::newRow("plain separator whose shifted form is refused, prefix")
        << QStringLiteral("篼") << TableTextKind::Prefix << Units({RecordSeparator - ShiftBase});
    QTest::newRow("plain i in a prefix whose shifted form is refused")
        << QStringLiteral("i") << TableTextKind::Prefix << Units({'i' - ShiftBase});
    QTest::newRow("plain escape mark whose shifted form is refused")
        << Units({EscapeMark}) << TableTextKind::Leaf << Units({0x10000 + EscapeMark - ShiftBase});
    QTest::newRow("character refused in both forms")
        << QStringLiteral("\u00A0") << TableTextKind::Leaf << Units({0x00A0, 0x00A0 - ShiftBase});
}

void TestTableText::encodeFailsWhereNoFormSurvives() {
    QFETCH(QString, plain);
    QFETCH(TableTextKind, kind);
    QFETCH(QString, refused);
    const auto storable = [&refused](char16_t unit) { return !refused.contains(QChar(unit)); };
    const EncodedText encoded = EncodeTableText(plain, kind, storable);
    QVERIFY(!encoded.ok);
    // Nothing of the text may be handed back on failure, not even characters that were encoded
    // before the one that has no form.
    QVERIFY(encoded.text.isEmpty());
}

// The .moc include after this line supplies the meta-object code for the Q_OBJECT class defined in
// this source.
QTEST_MAIN(TestTableText)
#include "test_table_text.moc"
