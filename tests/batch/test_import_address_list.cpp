#include "batch/import_address_list.h"
#include "tests/support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>
#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace limu;

namespace {

const QString LimitMessage = QStringLiteral("最多导入商品网址200条，其余的不再导入");

QString Item(int id) {
    return QStringLiteral("https://item.taobao.com/item.htm?id=%1").arg(id);
}

// Named pipes in the file system are POSIX's; Windows has none.
#ifndef Q_OS_WIN
constexpr bool HasNamedPipes = true;

bool MakeNamedPipe(const QString& path) {
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A writer comes and goes, so that an open blocked on the pipe returns.
void OpenPipeForWriting(const QString& path) {
    ::close(::open(QFile::encodeName(path).constData(), O_WRONLY));
}
#else
constexpr bool HasNamedPipes = false;

bool MakeNamedPipe(const QString&) {
    return false;
}

void OpenPipeForWriting(const QString&) {
}
#endif

QStringList Items(int from, int count) {
    QStringList items;
    for (int id = from; id < from + count; ++id)
        items.append(Item(id));
    return items;
}

QByteArray Lines(const QStringList& lines) {
    return lines.join(u'\n').toUtf8() + '\n';
}

// Text as Notepad saves it as "Unicode": UTF-16 with a byte-order mark.
QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding) {
    return QStringEncoder(encoding, QStringConverter::Flag::WriteBom).encode(text);
}

} // namespace

class TestImportAddressList : public QObject {
    Q_OBJECT
private slots:
    void readsFieldsAndKeepsItemAddresses_data();
    void readsFieldsAndKeepsItemAddresses();
    void nulCharacterEndsAFieldAsALineEndDoes_data();
    void nulCharacterEndsAFieldAsALineEndDoes();
    void stopsAtTheLimitWithOneMessage_data();
    void stopsAtTheLimitWithOneMessage();
    void missingFileGivesNothing();
    void hugeFileIsReadOnlyUpToItsLimit_data();
    void hugeFileIsReadOnlyUpToItsLimit();
    void listWithoutAddressesSaysSo_data();
    void listWithoutAddressesSaysSo();
    void specialFileIsRefusedWithAMessage_data();
    void specialFileIsRefusedWithAMessage();

private:
    QStringList import(const QByteArray& bytes);

    QTemporaryDir dir_;
    QStringList messages_;
    QString reason_;
};

QStringList TestImportAddressList::import(const QByteArray& bytes) {
    const QString path = dir_.filePath(QStringLiteral("list.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the list file");
    file.close();
    messages_.clear();
    const ImportedList list =
        ImportAddressList(path, [this](const QString& text) { messages_.append(text); });
    reason_ = list.emptyReason;
    return list.addresses;
}

void TestImportAddressList::readsFieldsAndKeepsItemAddresses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");

    const QString mall = QStringLiteral("https://detail.tmall.com/item.htm?id=9");
    QTest::newRow("one per line, others dropped")
        << Lines({Item(1), QString(), QStringLiteral("12345"),
                  QStringLiteral("https://www.taobao.com/"),
                  QStringLiteral("ftp://item.taobao.com/item.htm?id=3"), mall,
                  QStringLiteral("   ")})
        << QStringList{Item(1), mall};
    QTest::newRow("comma-joined line")
        << Lines({Item(1) + u',' + mall + u',' + Item(2)}) << QStringList{Item(1), mall, Item(2)};
    // A comma cuts an address: each piece is tested alone.
    QTest::newRow("comma inside an address")
        << Lines({QStringLiteral("https://item.taobao.com/item.htm?a=1,2&id=3")})
        << QStringList{QStringLiteral("https://item.taobao.com/item.htm?a=1")};
    QTest::newRow("quoted field keeps its comma")
        << Lines({QStringLiteral("\"https://item.taobao.com/item.htm?a=1,2&id=3\",") + Item(4)})
        << QStringList{QStringLiteral("https://item.taobao.com/item.htm?a=1,2&id=3"), Item(4)};
    QTest::newRow("text after a closing quote dropped")
        << Lines({u'"' + Item(1) + QStringLiteral("\"tail,") + Item(2)})
        << QStringList{Item(1), Item(2)};
    QTest::newRow("quoted field runs over a line end")
        << Lines({QStringLiteral("\"https://item.taobao.com/item.htm?"), QStringLiteral("id=5\"")})
        << QStringList{QStringLiteral("https://item.taobao.com/item.htm?\nid=5")};
    QTest::newRow("leading blanks skipped, trailing kept")
        << Lines({QStringLiteral("   ") + Item(1) + QStringLiteral("  "),
                  QStringLiteral(" ,") + Item(2)})
        << QStringList{Item(1) + QStringLiteral("  "), Item(2)};
    // Only spaces are blanks: a tab in front makes the field fail the scheme test.
    QTest::newRow("tab in front is no blank") << Lines({u'\t' + Item(1)}) << QStringList{};
    QTest::newRow("CR LF and CR line ends")
        << (Item(1) + QStringLiteral("\r\n") + Item(2) + u'\r' + Item(3)).toUtf8()
        << QStringList{Item(1), Item(2), Item(3)};
    QTest::newRow("UTF-8 with Chinese and a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + Lines({Item(1) + QStringLiteral("&名=宝贝"), Item(2)})
        << QStringList{Item(1) + QStringLiteral("&名=宝贝"), Item(2)};
    QTest::newRow("GBK with Chinese")
        << test::ToGbk(Item(1) + QStringLiteral("&名=淘宝网\r\n") + Item(2) +
                       QStringLiteral("\r\n"))
        << QStringList{Item(1) + QStringLiteral("&名=淘宝网"), Item(2)};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // "上" is 0A 4E in UTF-16 LE: a line-feed byte inside a character.
    const QString unicodeList =
        Item(1) + QStringLiteral("&名=上新\r\n") + Item(2) + QStringLiteral(",") + Item(3);
    const QStringList unicodeItems = {Item(1) + QStringLiteral("&名=上新"), Item(2), Item(3)};
    QTest::newRow("UTF-16 LE with a byte-order mark")
        << Utf16(unicodeList, QStringConverter::Utf16LE) << unicodeItems;
    QTest::newRow("UTF-16 BE with a byte-order mark")
        << Utf16(unicodeList, QStringConverter::Utf16BE) << unicodeItems;
}

void TestImportAddressList::readsFieldsAndKeepsItemAddresses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QVERIFY(dir_.isValid());
    QCOMPARE(import(bytes), expected);
    QCOMPARE(messages_, QStringList{});
}

void TestImportAddressList::nulCharacterEndsAFieldAsALineEndDoes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    const QChar nul(0);
    const QStringList items = Items(1, 3);
    const QString joined = items.join(nul) + nul;
    QTest::newRow("UTF-8") << joined.toUtf8() << items;
    QTest::newRow("GBK") << test::ToGbk(Item(1) + QStringLiteral("&名=淘宝") + nul + Item(2))
                         << QStringList{Item(1) + QStringLiteral("&名=淘宝"), Item(2)};
    // Runs of NULs and NULs next to line ends or commas give empty fields, dropped as blank
    // lines are.
    QTest::newRow("padding and mixed ends")
        << (QString(3, nul) + Item(1) + QString(2, nul) + QStringLiteral("\r\n") + nul + Item(2) +
            u',' + nul + Item(3))
               .toUtf8()
        << items;
    // Every ASCII character has a zero byte in UTF-16: only the decoded NUL character ends a
    // field, and "上" (0A 4E in UTF-16 LE) holds a line-feed byte besides.
    const QString unicodeList = Item(1) + QStringLiteral("&名=上新") + nul + Item(2) + nul;
    const QStringList unicodeItems = {Item(1) + QStringLiteral("&名=上新"), Item(2)};
    QTest::newRow("UTF-16 LE") << Utf16(unicodeList, QStringConverter::Utf16LE) << unicodeItems;
    QTest::newRow("UTF-16 BE") << Utf16(unicodeList, QStringConverter::Utf16BE) << unicodeItems;
}

void TestImportAddressList::nulCharacterEndsAFieldAsALineEndDoes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QVERIFY(dir_.isValid());
    QCOMPARE(import(bytes), expected);
    QCOMPARE(messages_, QStringList{});
}

void TestImportAddressList::stopsAtTheLimitWithOneMessage_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("messageCount");

    QTest::newRow("250 addresses: the first 200") << Lines(Items(1, 250)) << Items(1, 200) << 1;
    QTest::newRow("exactly 200, nothing after") << Lines(Items(1, 200)) << Items(1, 200) << 1;
    QTest::newRow("exactly 200, no last line end")
        << Items(1, 200).join(u',').toUtf8() << Items(1, 200) << 1;
    QTest::newRow("199 addresses") << Lines(Items(1, 199)) << Items(1, 199) << 0;

    // Dropped fields around them do not count towards the limit.
    QStringList mixed;
    for (const QString& item : Items(1, 201))
        mixed << QString() << QStringLiteral("42") << QStringLiteral("https://www.taobao.com/")
              << item;
    QTest::newRow("blanks and rejected lines not counted") << Lines(mixed) << Items(1, 200) << 1;
}

void TestImportAddressList::stopsAtTheLimitWithOneMessage() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(int, messageCount);
    QVERIFY(dir_.isValid());
    QCOMPARE(import(bytes), expected);
    QCOMPARE(messages_, QStringList(messageCount, LimitMessage));
}

void TestImportAddressList::missingFileGivesNothing() {
    messages_.clear();
    const QString path = dir_.filePath(QStringLiteral("absent.txt"));
    const ImportedList list =
        ImportAddressList(path, [this](const QString& text) { messages_.append(text); });
    reason_ = list.emptyReason;
    QCOMPARE(list.addresses, QStringList{});
    QCOMPARE(messages_, QStringList{});
    QCOMPARE(reason_, QStringLiteral("无法打开文件“%1”。").arg(path));
}

void TestImportAddressList::hugeFileIsReadOnlyUpToItsLimit_data() {
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<QChar>("end");
    QTest::newRow("UTF-8") << false << QChar(u'\n');
    QTest::newRow("UTF-16 LE") << true << QChar(u'\n');
    QTest::newRow("UTF-8, NUL-separated") << false << QChar(0);
    QTest::newRow("UTF-16 LE, NUL-separated") << true << QChar(0);
}

void TestImportAddressList::hugeFileIsReadOnlyUpToItsLimit() {
    QFETCH(bool, utf16);
    QFETCH(QChar, end);
    // Two addresses, a long line of other text, a line of one multi-byte character repeated
    // across the read limit, then an address beyond the limit.
    QByteArray bytes;
    if (!utf16) {
        bytes = (Items(1, 2).join(end) + end).toUtf8();
        bytes += QByteArray(MaxListFileBytes - bytes.size() - 10, 'x') + char(end.unicode());
        bytes += (QStringLiteral("淘").repeated(20) + end + Item(3) + end).toUtf8();
    } else {
        const QString head = Items(1, 2).join(end) + end;
        const qsizetype fill = MaxListFileBytes / 2 - head.size() - 10;
        bytes = Utf16(head + QString(fill, u'x') + end + QStringLiteral("上").repeated(20) + end +
                          Item(3) + end,
                      QStringConverter::Utf16LE);
    }
    QVERIFY(bytes.size() > MaxListFileBytes);
    QCOMPARE(import(bytes), Items(1, 2));
    QCOMPARE(messages_, QStringList{});
    QCOMPARE(reason_, QString());
}

void TestImportAddressList::listWithoutAddressesSaysSo_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString none = QStringLiteral("文件中没有找到商品网址！");
    QTest::newRow("empty file") << QByteArray() << none;
    QTest::newRow("no item address")
        << Lines({QStringLiteral("12345"), QStringLiteral("https://www.example.com/x.htm")})
        << none;
    QByteArray huge(MaxListFileBytes, 'x');
    huge += '\n' + Lines(Items(1, 1));
    QTest::newRow("addresses only past the read")
        << huge << QStringLiteral("文件太大，前 16 MB 中没有找到商品网址！");
}

void TestImportAddressList::listWithoutAddressesSaysSo() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(import(bytes), QStringList{});
    QCOMPARE(reason_, expected);
    QCOMPARE(messages_, QStringList{});
}

void TestImportAddressList::specialFileIsRefusedWithAMessage_data() {
    QTest::addColumn<bool>("fifo");
    if (HasNamedPipes)
        QTest::newRow("a named pipe called list.txt") << true;
    QTest::newRow("a folder called list.txt") << false;
}

void TestImportAddressList::specialFileIsRefusedWithAMessage() {
    QFETCH(bool, fifo);
    const QString folder = fifo ? QStringLiteral("pipe") : QStringLiteral("folder");
    const QString path = dir_.filePath(folder + QStringLiteral("/list.txt"));
    QVERIFY(QDir(dir_.path()).mkpath(fifo ? folder : folder + QStringLiteral("/list.txt")));
    if (fifo)
        QVERIFY(MakeNamedPipe(path));

    // Opening a pipe nobody writes to blocks: the import runs on a thread of its own here, so
    // a frozen import fails the test instead of hanging it.
    std::atomic<bool> done = false;
    QStringList addresses;
    QString reason;
    std::thread importing([&] {
        const ImportedList list = ImportAddressList(path, nullptr);
        addresses = list.addresses;
        reason = list.emptyReason;
        done = true;
    });
    for (int waited = 0; !done && waited < 3000; waited += 10)
        QTest::qWait(10);
    const bool frozen = !done;
    if (frozen) // let the blocked open through
        OpenPipeForWriting(path);
    importing.join();
    QVERIFY2(!frozen, "the import froze on the special file");
    QCOMPARE(addresses, QStringList{});
    QCOMPARE(reason, QStringLiteral("“%1”不是普通文件，无法导入。").arg(path));
}

QTEST_GUILESS_MAIN(TestImportAddressList)
#include "test_import_address_list.moc"
