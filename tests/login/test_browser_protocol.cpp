// The records the program and its browser process exchange: what goes in comes out, a record
// in pieces waits for the rest, and anything else ends the connection.
#include "login/browser_protocol.h"

#include <QTest>
#include <QtEndian>

using namespace limu;

namespace {

QByteArray Length(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

} // namespace

class TestBrowserProtocol : public QObject {
    Q_OBJECT
private slots:
    void recordsComeBackAsSent();
    void recordInPiecesWaitsForTheRest();
    void badRecordEndsTheReading_data();
    void badRecordEndsTheReading();
};

void TestBrowserProtocol::recordsComeBackAsSent() {
    const BrowserMessage rendered{
        BrowserMessageKind::Rendered, 7, QStringLiteral("<html>类目 \U0001F600</html>"), 1, {}};
    const BrowserMessage cookie{BrowserMessageKind::SetCookie, 0, {}, 0, QByteArray("a=\0\xff", 4)};
    QByteArray buffer = EncodeBrowserMessage(rendered) + EncodeBrowserMessage(cookie);

    const BrowserRecords records = TakeBrowserMessages(buffer);

    QVERIFY(!records.malformed);
    QCOMPARE(records.messages.size(), 2);
    const BrowserMessage& first = records.messages[0];
    QCOMPARE(first.kind, BrowserMessageKind::Rendered);
    QCOMPARE(first.request, 7u);
    QCOMPARE(first.text, rendered.text);
    QCOMPARE(first.number, 1);
    QCOMPARE(records.messages[1].bytes, cookie.bytes);
    QVERIFY(buffer.isEmpty());
}

void TestBrowserProtocol::recordInPiecesWaitsForTheRest() {
    const QByteArray whole =
        EncodeBrowserMessage({BrowserMessageKind::Follow, 3, QStringLiteral("http://a/"), 0, {}});
    QByteArray buffer;
    for (qsizetype at = 0; at < whole.size() - 1; ++at) {
        buffer.append(whole.at(at));
        const BrowserRecords records = TakeBrowserMessages(buffer);
        QVERIFY(!records.malformed);
        QVERIFY(records.messages.isEmpty());
    }
    buffer.append(whole.back());
    const BrowserRecords records = TakeBrowserMessages(buffer);
    QCOMPARE(records.messages.size(), 1);
    QCOMPARE(records.messages[0].text, QStringLiteral("http://a/"));
}

void TestBrowserProtocol::badRecordEndsTheReading_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = EncodeBrowserMessage({BrowserMessageKind::Quit, 0, {}, 0, {}});
    const QByteArray body = good.mid(4);
    QTest::newRow("longer than any record") << Length(BrowserRecordLimit + 1);
    QTest::newRow("bytes after the fields") << Length(body.size() + 1) + body + "x";
    QTest::newRow("fields cut short") << Length(body.size() - 1) + body.left(body.size() - 1);
    QByteArray unknown = body;
    unknown[0] = char(99);
    QTest::newRow("no such kind") << Length(unknown.size()) + unknown;
    QByteArray zero = body;
    zero[0] = char(0);
    QTest::newRow("kind zero") << Length(zero.size()) + zero;
}

void TestBrowserProtocol::badRecordEndsTheReading() {
    QFETCH(QByteArray, bytes);
    const QByteArray good = EncodeBrowserMessage({BrowserMessageKind::Quit, 0, {}, 0, {}});
    QByteArray buffer = good + bytes + good;

    const BrowserRecords records = TakeBrowserMessages(buffer);

    QVERIFY(records.malformed);
    QCOMPARE(records.messages.size(), 1); // what came before it, nothing after
}

QTEST_GUILESS_MAIN(TestBrowserProtocol)

#include "test_browser_protocol.moc"
