// The GBK table against Qt's own GBK converter, where this Qt has one (a Qt built with ICU),
// for every byte sequence and character that matters; and what the decoder and the encoder
// give, and how the charset names choose them, on every platform.
#include "net/fetch_page_utf8.h"
#include "net/response_charset.h"
#include "tests/support/shared_data.h"
#include "text/gbk.h"
#include "tools/tables/build_run.h"
#include "tools/tables/table_files.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace limu;

namespace {

bool HasConverter() {
    return QStringDecoder("GBK").isValid();
}

#define NEEDS_CONVERTER()                                                                          \
    do {                                                                                           \
        if (!HasConverter())                                                                       \
            QSKIP("this Qt has no GBK converter (built without ICU): nothing to compare with");    \
    } while (false)

QString ConverterDecode(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QByteArray ConverterEncode(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString Hex(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toHex(' '));
}

// Empty when the table and the converter read bytes alike, else what differs.
QString Difference(const QByteArray& bytes) {
    const QString expected = ConverterDecode(bytes);
    const QString actual = DecodeGbk(bytes);
    if (actual == expected && actual.isNull() == expected.isNull())
        return {};
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return QStringLiteral("input %1: %2 characters alike, then got %3 (of %4), wanted %5 (of %6)")
        .arg(QString::fromLatin1(bytes.left(64).toHex(' ')))
        .arg(at)
        .arg(Hex(actual.mid(at, 8)))
        .arg(actual.size())
        .arg(Hex(expected.mid(at, 8)))
        .arg(expected.size());
}

#define COMPARE_WITH_CONVERTER(bytes)                                                              \
    do {                                                                                           \
        const QString difference = Difference(bytes);                                              \
        if (!difference.isEmpty())                                                                 \
            QFAIL(qPrintable(difference));                                                         \
    } while (false)

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes.append(char(value));
    return bytes;
}

// One piece of a random input: mostly what GBK text is made of, with every kind of bad byte.
QByteArray RandomPiece(QRandomGenerator& random) {
    const auto any = [&](int low, int high) { return char(random.bounded(low, high + 1)); };
    switch (random.bounded(10)) {
    case 0:
    case 1:
        return QByteArray(1, any(0x20, 0x7E)); // ASCII
    case 2:
        return QByteArray(1, any(0x00, 0x1F));
    case 3:
    case 4: // a pair of the common range
        return QByteArray(1, any(0xB0, 0xF7)) + any(0xA1, 0xFE);
    case 5: { // a pair with any trail byte GBK allows
        const char trail = random.bounded(2) ? any(0x40, 0x7E) : any(0x80, 0xFE);
        return QByteArray(1, any(0x81, 0xFE)) + trail;
    }
    case 6: // a lead byte alone: before a bad trail, another lead or the end
        return QByteArray(1, any(0x81, 0xFE));
    case 7:
        return QByteArray(1, random.bounded(2) ? char(0x80) : char(0xFF));
    case 8: // a lead with a byte that cannot follow it
        return QByteArray(1, any(0x81, 0xFE)) +
               (random.bounded(2) ? any(0x00, 0x3F) : QByteArray("\x7F\xFF").at(random.bounded(2)));
    default:
        return QByteArray(1, any(0x00, 0xFF));
    }
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestGbk : public QObject {
    Q_OBJECT
private slots:
    void everySingleByte();
    void everyPairAloneAndFollowed();
    void sequencesOfNote_data();
    void sequencesOfNote();
    void randomBytes();
    void everyCharacterEncodesAsTheConverterEncodesIt();
    void realTableFiles();
    void realPages();

    void sameAsTheSystemsCodePage936();

    void decodedText_data();
    void decodedText();
    void charactersWithoutForm();
    void charsetNames_data();
    void charsetNames();
};

void TestGbk::everySingleByte() {
    NEEDS_CONVERTER();
    for (int b = 0; b < 256; ++b)
        COMPARE_WITH_CONVERTER(QByteArray(1, char(b)));
}

// Alone, and followed by an ASCII byte and by a lead byte, so that what a bad pair leaves
// behind is checked too.
void TestGbk::everyPairAloneAndFollowed() {
    NEEDS_CONVERTER();
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const QByteArray pair = Bytes({lead, trail});
            COMPARE_WITH_CONVERTER(pair);
            COMPARE_WITH_CONVERTER(pair + 'A');
            COMPARE_WITH_CONVERTER(pair + '\xB0');
        }
    }
}

void TestGbk::sequencesOfNote_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("ascii") << QByteArray("cid: '50012654',\r\n");
    QTest::newRow("words") << Bytes({0xCC, 0xD4, 0xB1, 0xA6, 0xCD, 0xF8});
    QTest::newRow("euro and 0xFF") << Bytes({0x41, 0x80, 0xFF, 0x42});
    QTest::newRow("lead cut off at the end") << Bytes({0x41, 0xCC, 0xD4, 0xB1});
    QTest::newRow("only a lead") << Bytes({0xB1});
    QTest::newRow("lead before an ASCII digit") << Bytes({0xB1, 0x31, 0xCC, 0xD4});
    QTest::newRow("lead before 0x7F") << Bytes({0xB1, 0x7F, 0xCC, 0xD4});
    QTest::newRow("lead before 0xFF") << Bytes({0xB1, 0xFF, 0xCC, 0xD4});
    QTest::newRow("lead before a lead") << Bytes({0xB1, 0xB1, 0xB1});
    QTest::newRow("user-defined areas") << Bytes({0xAA, 0xA1, 0xF8, 0xFE, 0xA1, 0x40, 0xA2, 0xE3});
    QTest::newRow("nul bytes") << Bytes({0x00, 0xB1, 0x00, 0xB1, 0xA6, 0x00});
    QTest::newRow("bad bytes then a long run of pairs")
        << Bytes({0xB1, 0x20}) + QByteArray(600, '\xB1') + Bytes({0xA6});
}

void TestGbk::sequencesOfNote() {
    NEEDS_CONVERTER();
    QFETCH(QByteArray, bytes);
    COMPARE_WITH_CONVERTER(bytes);
}

void TestGbk::randomBytes() {
    NEEDS_CONVERTER();
    QRandomGenerator random(20261222);
    for (int round = 0; round < 30000; ++round) {
        QByteArray bytes;
        const int pieces = random.bounded(round % 100 == 0 ? 2000 : 40);
        for (int piece = 0; piece < pieces; ++piece)
            bytes += RandomPiece(random);
        COMPARE_WITH_CONVERTER(bytes);
    }
}

// Every UTF-16 code unit: a form exactly where the converter's bytes read back as the unit, and
// then the same bytes. Without a form, "?" where the converter too writes "?" or, for a
// character that is default-ignorable (a soft hyphen, a zero-width space), nothing.
void TestGbk::everyCharacterEncodesAsTheConverterEncodesIt() {
    NEEDS_CONVERTER();
    int forms = 0;
    int dropped = 0;
    for (int u = 0; u < 0x10000; ++u) {
        const QString text(QChar{char16_t(u)});
        const QByteArray expected = ConverterEncode(text);
        const bool roundTrips = ConverterDecode(expected) == text;
        const qsizetype withoutForm = FirstWithoutGbkForm(text);
        const QByteArray actual = EncodeGbk(text);
        dropped += expected.isEmpty() ? 1 : 0;
        if ((actual != expected && (roundTrips || actual != "?" || !expected.isEmpty())) ||
            HasGbkForm(char16_t(u)) != roundTrips || (withoutForm < 0) != roundTrips)
            QFAIL(qPrintable(QStringLiteral("U+%1: wrote %2, the converter %3")
                                 .arg(u, 4, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(actual.toHex(' ')),
                                      QString::fromLatin1(expected.toHex(' ')))));
        forms += roundTrips ? 1 : 0;
    }
    QCOMPARE(forms, 128 + 2 + 126 * 190); // ASCII, 0x80, 0xFF and every two-byte character
    QVERIFY2(dropped < 2500, qPrintable(QString::number(dropped)));
    const QString mixed =
        QStringLiteral("a\U0001F600b\u00A0c") + QChar(0xD800) + QStringLiteral("d");
    QCOMPARE(EncodeGbk(mixed), ConverterEncode(mixed));
}

// The five files limu-tables builds from the whole real tree: read alike whole and cut
// anywhere near a character's middle, and written back byte for byte.
void TestGbk::realTableFiles() {
    NEEDS_CONVERTER();
    const QString exportPath =
        test::SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
    if (!QFile::exists(exportPath))
        QSKIP(qPrintable(QStringLiteral("no category tree at %1").arg(exportPath)));
    QTemporaryDir out;
    tools::BuildRequest request;
    request.exportPath = exportPath;
    request.outDir = out.path();
    tools::Replacement noBreakSpace;
    QVERIFY(tools::ParseReplacement(QStringLiteral("U+00A0=U+0020"), &noBreakSpace));
    request.replacements.append(noBreakSpace);
    const tools::BuildOutcome built = tools::BuildTablesFromExport(request);
    QVERIFY2(built.ok, qPrintable(built.errors.join(QLatin1Char('\n'))));
    for (const QString& name : tools::TableFileNames()) {
        const QByteArray gbk = ReadFile(QDir(out.path()).filePath(name));
        QVERIFY2(gbk.size() > 1000, qPrintable(name));
        COMPARE_WITH_CONVERTER(gbk);
        for (qsizetype end = 1; end < 4000; end += 7)
            COMPARE_WITH_CONVERTER(gbk.left(end));
        for (qsizetype start = 1; start < 64; ++start)
            COMPARE_WITH_CONVERTER(gbk.mid(start, 5000));
        QCOMPARE(EncodeGbk(DecodeGbk(gbk)), gbk);
    }
    // The export itself, no-break spaces and all.
    const QString tree = QString::fromUtf8(ReadFile(exportPath));
    QCOMPARE(EncodeGbk(tree), ConverterEncode(tree));
    COMPARE_WITH_CONVERTER(EncodeGbk(tree));
}

// The saved pages in GBK, as the marketplace sends them, and as they were saved (UTF-8), which
// read as GBK is real text full of sequences GBK does not map.
void TestGbk::realPages() {
    NEEDS_CONVERTER();
    const QDir pages(test::SharedDataFolder() + QStringLiteral("/pages"));
    const QStringList names = pages.entryList(QDir::Files);
    if (names.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no saved pages in %1").arg(pages.path())));
    for (const QString& name : names) {
        const QByteArray saved = ReadFile(pages.filePath(name));
        COMPARE_WITH_CONVERTER(saved);
        const QString page = QString::fromUtf8(saved);
        const QByteArray gbk = EncodeGbk(page);
        QCOMPARE(gbk, ConverterEncode(page));
        COMPARE_WITH_CONVERTER(gbk);
    }
}

// On Windows, against the code page itself: every byte and pair it maps, and every character
// it writes without a substitute. Windows reads 0xFF as U+F8F5, as the table does; Wine's code
// page leaves 0xFF unmapped. Bad sequences are not compared: the table reads them as the
// converter of Linux does (U+FFFD, then the byte after a lead read anew), where the code page
// gives one "?" for the lead and the byte after it.
void TestGbk::sameAsTheSystemsCodePage936() {
#ifndef Q_OS_WIN
    QSKIP("the system's own code page 936 is there only on Windows");
#else
    constexpr UINT CodePage = 936;
    const auto systemDecode = [](const QByteArray& bytes) {
        wchar_t units[4] = {};
        const int count = MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, bytes.constData(),
                                              int(bytes.size()), units, 4);
        return count > 0 ? QString::fromWCharArray(units, count) : QString();
    };
    int pairs = 0;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        const QByteArray single(1, char(lead));
        const QString alone = systemDecode(single);
        if (!alone.isEmpty())
            QCOMPARE(DecodeGbk(single), alone);
        for (int trail = 0; trail < 0x100; ++trail) {
            const QByteArray pair = Bytes({lead, trail});
            const QString text = systemDecode(pair);
            if (text.size() != 1)
                continue;
            if (DecodeGbk(pair) != text)
                QFAIL(qPrintable(QStringLiteral("%1: the code page gives U+%2")
                                     .arg(QString::fromLatin1(pair.toHex()))
                                     .arg(text[0].unicode(), 4, 16, QLatin1Char('0'))));
            ++pairs;
        }
    }
    QCOMPARE(pairs, 126 * 190);
    for (int u = 0x80; u < 0x10000; ++u) {
        if (QChar::isSurrogate(char32_t(u)))
            continue;
        const wchar_t unit = wchar_t(u);
        char bytes[4] = {};
        BOOL substituted = FALSE;
        const int count = WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, 4,
                                              nullptr, &substituted);
        const bool hasForm = count > 0 && !substituted;
        const QChar c{char16_t(u)};
        if (hasForm != HasGbkForm(char16_t(u)) ||
            (hasForm && EncodeGbk(QStringView(&c, 1)) != QByteArray(bytes, count)))
            QFAIL(qPrintable(QStringLiteral("U+%1: the code page writes %2")
                                 .arg(u, 4, 16, QLatin1Char('0'))
                                 .arg(QString::fromLatin1(QByteArray(bytes, count).toHex()))));
    }
#endif
}

// What the table gives, written out, so that a Qt without a converter checks it too.
void TestGbk::decodedText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole");
    const QChar bad = QChar::ReplacementCharacter;
    QTest::newRow("words, euro") << Bytes({0xCC, 0xD4, 0xB1, 0xA6, 0xCD, 0xF8, 0x80})
                                 << QStringLiteral("淘宝网€") << true;
    QTest::newRow("first and last pair")
        << Bytes({0x81, 0x40, 0xFE, 0xFE}) << QStringLiteral("\u4E02\uE4C5") << true;
    QTest::newRow("0xFF, user-defined area")
        << Bytes({0xFF, 0xAA, 0xA1, 0xA1, 0x40}) << QStringLiteral("\uF8F5\uE000\uE4C6") << true;
    QTest::newRow("middle dot, dash")
        << Bytes({0xA1, 0xA4, 0xA1, 0xAA}) << QStringLiteral("·—") << true;
    QTest::newRow("lead before a digit")
        << Bytes({0xB1, 0x31, 0xCC, 0xD4}) << QString(bad) + QStringLiteral("1淘") << false;
    QTest::newRow("lead before 0x7F and 0xFF")
        << Bytes({0xB1, 0x7F, 0x81, 0xFF}) << QString(bad) + QChar(0x7F) + bad + QChar(0xF8F5)
        << false;
    QTest::newRow("lead cut off at the end")
        << Bytes({0x41, 0xCC, 0xD4, 0xB1}) << QStringLiteral("A淘") << false;
    QTest::newRow("CRLF and NUL") << QByteArray("a\r\n\0b", 5)
                                  << QStringLiteral("a\r\n") + QChar(0) + u'b' << true;
}

void TestGbk::decodedText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    const GbkReading reading = ReadGbk(bytes);
    QCOMPARE(reading.text, text);
    QCOMPARE(reading.whole, whole);
    QCOMPARE(DecodeGbk(bytes), text);
    if (whole)
        QCOMPARE(EncodeGbk(text), bytes);
}

void TestGbk::charactersWithoutForm() {
    QCOMPARE(EncodeGbk(QStringLiteral("淘宝")), Bytes({0xCC, 0xD4, 0xB1, 0xA6}));
    QCOMPARE(FirstWithoutGbkForm(QStringLiteral("淘宝")), -1);
    const QString mixed = QStringLiteral("乙\u00A0丙\U0001F600!");
    QCOMPARE(EncodeGbk(mixed), Bytes({0xD2, 0xD2, '?', 0xB1, 0xFB, '?', '!'}));
    QCOMPARE(FirstWithoutGbkForm(mixed), 1);
    QVERIFY(!HasGbkForm(0x00A0) && !HasGbkForm(0xD800) && !HasGbkForm(0xFFFD));
    QVERIFY(HasGbkForm(0x0000) && HasGbkForm(0x20AC) && HasGbkForm(0xE000));
}

void TestGbk::charsetNames_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("text"); // of bytes below; null for a name nothing here knows
    const QByteArray bytes = Bytes({0xCC, 0xD4, 0x80, 'a'});
    const QString gbk = DecodeGbk(bytes);
    for (const char* name :
         {"GBK", "gbk", "GB2312", "gb2312", "GB18030", "CP936", "cp936", "x-gbk", "X-GBK"})
        QTest::newRow(name) << QString::fromLatin1(name) << gbk;
    QTest::newRow("UTF-8") << QStringLiteral("UTF-8") << QString::fromUtf8(bytes);
    QTest::newRow("utf-16le") << QStringLiteral("utf-16le") << QString::fromUtf16(u"\uD4CC\u6180");
    QTest::newRow("ISO-8859-1") << QStringLiteral("ISO-8859-1") << QString::fromLatin1(bytes);
    QTest::newRow("latin1") << QStringLiteral("latin1") << QString::fromLatin1(bytes);
    for (const char* name : {"big5", "windows-1252", "System", "Locale", "gbk2", "", "utf-7"})
        QTest::newRow(name) << QString::fromLatin1(name) << QString();
}

// The same choice on every platform, whether or not this Qt has converters of its own.
void TestGbk::charsetNames() {
    QFETCH(QString, charset);
    QFETCH(QString, text);
    const QByteArray bytes = Bytes({0xCC, 0xD4, 0x80, 'a'});
    QCOMPARE(DecodeWithCharset(bytes, charset), text);
    const std::optional<QString> decoded = DecodeCharset(bytes, charset.toLatin1());
    QCOMPARE(decoded.has_value(), !text.isNull());
    QCOMPARE(DecodeResponseText(bytes, "text/html; charset=" + charset.toLatin1()),
             text.isNull() ? DecodeGbk(bytes) : text);
}

QTEST_GUILESS_MAIN(TestGbk)
#include "test_gbk.moc"
