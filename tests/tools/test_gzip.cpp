#include "tests/tools/raw_get.h"
#include "tools/common/gzip.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>
#include <zlib.h>

using limu::test::Gunzip;
using limu::tools::Gzip;

// The gzip form the data server answers with and writes beside its files, and the tests'
// servers send: read back by zlib, as browsers and Qt's network access read it.
class TestGzip : public QObject {
    Q_OBJECT

private slots:
    void readsBackAsTheBytes_data();
    void readsBackAsTheBytes();
    void repeatedTextShrinks();
};

void TestGzip::readsBackAsTheBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("level");
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : noise)
        byte = char(random.generate());
    const QByteArray text = QStringLiteral("splm2篼50010850*i1d连衣裙篼\n").toUtf8().repeated(5000);
    QTest::newRow("empty") << QByteArray() << 6;
    QTest::newRow("empty, best level") << QByteArray() << 9;
    QTest::newRow("one byte") << QByteArray("x") << 6;
    QTest::newRow("a zero byte") << QByteArray(1, '\0') << 6;
    QTest::newRow("text, fastest") << text << 1;
    QTest::newRow("text, best") << text << 9;
    QTest::newRow("text, stored") << text << 0;
    QTest::newRow("text, zlib's default") << text << Z_DEFAULT_COMPRESSION;
    QTest::newRow("noise, which grows") << noise << 9;
}

void TestGzip::readsBackAsTheBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, level);
    const QByteArray gzipped = Gzip(bytes, level);
    QVERIFY(gzipped.size() >= 18);
    QCOMPARE(gzipped.first(3), QByteArray("\x1f\x8b\x08", 3)); // gzip, deflate
    // The trailer: the bytes' CRC-32 and their length, both little-endian.
    const auto crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    QCOMPARE(qFromLittleEndian<quint32>(gzipped.constData() + gzipped.size() - 8), crc);
    QCOMPARE(qFromLittleEndian<quint32>(gzipped.constData() + gzipped.size() - 4),
             quint32(bytes.size()));
    const QByteArray back = Gunzip(gzipped);
    QCOMPARE(back.isNull(), false); // a null array: not a whole gzip stream
    QCOMPARE(back, bytes);
}

void TestGzip::repeatedTextShrinks() {
    const QByteArray text = QByteArray("50010850,连衣裙\r\n").repeated(10000);
    QVERIFY(Gzip(text, 6).size() * 50 < text.size());
    QVERIFY(Gzip(text, 9).size() <= Gzip(text, 1).size());
}

QTEST_GUILESS_MAIN(TestGzip)
#include "test_gzip.moc"
