// DecodeGbk against the converter it stands in for: the same text for every input.
#include "net/fetch_page_utf8.h"
#include "net/gbk_decoder.h"
#include "tests/support/shared_data.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace limu;

namespace {

QString Reference(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

// Empty when both read bytes alike, else what differs, for the failure message.
QString Difference(const QByteArray& bytes) {
    const QString expected = Reference(bytes);
    const QString actual = DecodeGbk(bytes);
    if (actual == expected && actual.isNull() == expected.isNull())
        return {};
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return QStringLiteral("input %1: %2 characters alike, then got %3 (of %4), wanted %5 (of %6)")
        .arg(QString::fromLatin1(bytes.left(64).toHex(' ')))
        .arg(at)
        .arg(QString::fromLatin1(actual.mid(at, 8).toUtf8().toHex(' ')))
        .arg(actual.size())
        .arg(QString::fromLatin1(expected.mid(at, 8).toUtf8().toHex(' ')))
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

class TestGbkDecoder : public QObject {
    Q_OBJECT
private slots:
    void everySingleByte();
    void everyPairAloneAndFollowed();
    void sequencesOfNote_data();
    void sequencesOfNote();
    void randomBytes();
    void realGbkText();
    void realPagesOfOtherEncodings();
    void decodeWithCharsetTakesItForGbkOnly();
};

void TestGbkDecoder::everySingleByte() {
    for (int b = 0; b < 256; ++b)
        COMPARE_WITH_CONVERTER(QByteArray(1, char(b)));
}

// Alone (a table entry, or the converter's reading of an unmapped pair), and followed by an
// ASCII byte and by another lead byte, so that what a bad pair leaves behind is checked too.
void TestGbkDecoder::everyPairAloneAndFollowed() {
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const QByteArray pair = Bytes({lead, trail});
            COMPARE_WITH_CONVERTER(pair);
            COMPARE_WITH_CONVERTER(pair + 'A');
            COMPARE_WITH_CONVERTER(pair + '\xB0');
        }
    }
}

void TestGbkDecoder::sequencesOfNote_data() {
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
    QTest::newRow("unmapped pair in text") << Bytes({0xCC, 0xD4, 0xA2, 0xA0, 0xCC, 0xD4});
    QTest::newRow("user-defined area") << Bytes({0xAA, 0xA1, 0xF8, 0xFE, 0xA1, 0x40});
    QTest::newRow("nul bytes") << Bytes({0x00, 0xB1, 0x00, 0xB1, 0xA6, 0x00});
    QTest::newRow("bad bytes then a long run of pairs")
        << Bytes({0xB1, 0x20}) + QByteArray(600, '\xB1') + Bytes({0xA6});
}

void TestGbkDecoder::sequencesOfNote() {
    QFETCH(QByteArray, bytes);
    COMPARE_WITH_CONVERTER(bytes);
}

void TestGbkDecoder::randomBytes() {
    QRandomGenerator random(20261222);
    for (int round = 0; round < 30000; ++round) {
        QByteArray bytes;
        const int pieces = random.bounded(round % 100 == 0 ? 2000 : 40);
        for (int piece = 0; piece < pieces; ++piece)
            bytes += RandomPiece(random);
        COMPARE_WITH_CONVERTER(bytes);
    }
}

// The category tree as the data server's table files carry it, whole and cut at every
// offset near a character's middle.
void TestGbkDecoder::realGbkText() {
    const QString path = test::SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
    const QByteArray utf8 = ReadFile(path);
    if (utf8.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no category tree at %1").arg(path)));
    QStringEncoder encoder("GBK");
    const QByteArray gbk = encoder.encode(QString::fromUtf8(utf8));
    QVERIFY(gbk.size() > 500000);
    COMPARE_WITH_CONVERTER(gbk);
    for (qsizetype end = 1; end < 4000; end += 7)
        COMPARE_WITH_CONVERTER(gbk.left(end));
    for (qsizetype start = 1; start < 64; ++start)
        COMPARE_WITH_CONVERTER(gbk.mid(start, 5000));
}

// Pages saved in UTF-8 read as GBK: real text full of sequences GBK does not map.
void TestGbkDecoder::realPagesOfOtherEncodings() {
    const QDir pages(test::SharedDataFolder() + QStringLiteral("/pages"));
    const QStringList names = pages.entryList(QDir::Files);
    if (names.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no saved pages in %1").arg(pages.path())));
    for (const QString& name : names)
        COMPARE_WITH_CONVERTER(ReadFile(pages.filePath(name)));
}

void TestGbkDecoder::decodeWithCharsetTakesItForGbkOnly() {
    const QByteArray bytes = Bytes({0xCC, 0xD4, 0xB1, 0xA6, 0xCD, 0xF8, 0x80});
    QCOMPARE(DecodeWithCharset(bytes, QStringLiteral("GBK")), QStringLiteral("淘宝网€"));
    QStringDecoder gb18030("GB18030"); // reads 0x80 as a bad byte: no table behind this name
    QCOMPARE(DecodeWithCharset(bytes, QStringLiteral("GB18030")), QString(gb18030.decode(bytes)));
}

QTEST_GUILESS_MAIN(TestGbkDecoder)
#include "test_gbk_decoder.moc"
