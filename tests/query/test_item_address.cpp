#include "limu/config.h"
#include "query/item_address.h"
#include "tests/support/scoped_config.h"

#include <QTest>

using namespace limu;

class TestItemAddress : public QObject {
    Q_OBJECT
private slots:
    void validationChecksOnlyThePromptAndTheScheme_data();
    void validationChecksOnlyThePromptAndTheScheme();
    void itemIdComesFromTheFirstIdKeyElseTheItemPath_data();
    void itemIdComesFromTheFirstIdKeyElseTheItemPath();
    void importedLineNeedsSchemeDomainAndItemMarker_data();
    void importedLineNeedsSchemeDomainAndItemMarker();
    void importedLineUsesTheConfiguredDomains();
    void itemAddressIsReadOnceInTheFormFetched_data();
    void itemAddressIsReadOnceInTheFormFetched();
};

void TestItemAddress::validationChecksOnlyThePromptAndTheScheme_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QString enter = QStringLiteral("输入淘宝商品网址！");
    const QString wrong = QStringLiteral("输入的商品网址有误，请检查！");
    QTest::newRow("initial box text") << QStringLiteral("输入淘宝商品网址") << wrong;
    QTest::newRow("prompt text") << QStringLiteral("请输入商品网址") << enter;
    QTest::newRow("prompt wins over a good scheme")
        << QStringLiteral("https://item.taobao.com/item.htm?id=1请输入") << enter;
    QTest::newRow("https") << QStringLiteral("https://item.taobao.com/item.htm?id=1") << QString();
    QTest::newRow("http") << QStringLiteral("http://x") << QString();
    QTest::newRow("Http") << QStringLiteral("Http://x") << QString();
    QTest::newRow("only the scheme letters are looked at") << QStringLiteral("xttp") << QString();
    QTest::newRow("upper-case HTTP") << QStringLiteral("HTTP://x") << wrong;
    QTest::newRow("leading blank") << QStringLiteral(" http://x") << wrong;
    QTest::newRow("scheme-relative") << QStringLiteral("//item.taobao.com/item.htm?id=1") << wrong;
    QTest::newRow("three characters") << QStringLiteral("htt") << wrong;
    QTest::newRow("empty") << QString() << wrong;
}

void TestItemAddress::validationChecksOnlyThePromptAndTheScheme() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const AddressCheck check = ValidateQueryAddress(text);
    QCOMPARE(check.message, message);
    QCOMPARE(check.accepted, message.isEmpty());
}

void TestItemAddress::itemIdComesFromTheFirstIdKeyElseTheItemPath_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("id");
    QTest::newRow("id between other keys")
        << QStringLiteral("https://item.taobao.com/item.htm?spm=1&id=42&x=y") << true
        << QStringLiteral("42");
    QTest::newRow("id at the end")
        << QStringLiteral("https://item.taobao.com/item.htm?id=42") << true << QStringLiteral("42");
    QTest::newRow("item path with suffix")
        << QStringLiteral("https://m.tmall.com/item/42.htm") << true << QStringLiteral("42");
    QTest::newRow("item path without suffix")
        << QStringLiteral("https://m.tmall.com/item/42") << true << QStringLiteral("42");
    QTest::newRow("empty id at the end is present")
        << QStringLiteral("https://item.taobao.com/item.htm?id=") << true << QString();
    QTest::newRow("empty id before the next key is present")
        << QStringLiteral("https://item.taobao.com/item.htm?id=&x=1") << true << QString();
    QTest::newRow("scheme-relative without ttp is absent")
        << QStringLiteral("//item.taobao.com/item.htm?id=42") << false << QString();
    QTest::newRow("ttp anywhere will do")
        << QStringLiteral("//item.taobao.com/item.htm?id=42&r=ttp") << true << QStringLiteral("42");
    QTest::newRow("first id= counts, even inside pvid")
        << QStringLiteral("https://item.taobao.com/item.htm?pvid=7a&id=42") << true
        << QStringLiteral("7a");
    QTest::newRow("id key wins over item path")
        << QStringLiteral("https://m.tmall.com/item/42.htm?skuid=9") << true << QStringLiteral("9");
    QTest::newRow("neither marker")
        << QStringLiteral("https://s.taobao.com/search?q=cup") << false << QString();
    QTest::newRow("case-sensitive key")
        << QStringLiteral("https://item.taobao.com/item.htm?ID=42") << false << QString();
    QTest::newRow("text kept as is")
        << QStringLiteral("http://a/item.htm?id= 42 ") << true << QStringLiteral(" 42 ");
    QTest::newRow("empty address") << QString() << false << QString();
}

void TestItemAddress::itemIdComesFromTheFirstIdKeyElseTheItemPath() {
    QFETCH(QString, address);
    QFETCH(bool, present);
    QFETCH(QString, id);
    const ItemId got = ExtractItemId(address);
    QCOMPARE(got.has_value(), present);
    if (present)
        QCOMPARE(*got, id);
}

void TestItemAddress::importedLineNeedsSchemeDomainAndItemMarker_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("market item page")
        << QStringLiteral("https://item.taobao.com/item.htm?id=42") << true;
    QTest::newRow("mall item page")
        << QStringLiteral("http://detail.tmall.com/item.htm?x=1") << true;
    QTest::newRow("Http scheme") << QStringLiteral("Http://item.taobao.com/?id=42") << true;
    QTest::newRow("HTTP scheme") << QStringLiteral("HTTP://item.taobao.com/?id=42") << false;
    QTest::newRow("leading blank") << QStringLiteral(" https://item.taobao.com/?id=42") << false;
    QTest::newRow("other domain") << QStringLiteral("https://example.com/item.htm?id=42") << false;
    QTest::newRow("no item marker") << QStringLiteral("https://shop.taobao.com/") << false;
    QTest::newRow("domain in upper case")
        << QStringLiteral("https://ITEM.TAOBAO.COM/?id=42") << false;
    QTest::newRow("short text") << QStringLiteral("htt") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestItemAddress::importedLineNeedsSchemeDomainAndItemMarker() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(IsItemAddress(text), accepted);
}

void TestItemAddress::importedLineUsesTheConfiguredDomains() {
    const test::ScopedConfig saved;
    config::Active().MarketDomain = QStringLiteral("market.test");
    config::Active().MallDomain = QStringLiteral("mall.test");
    const bool market = IsItemAddress(QStringLiteral("http://a.market.test/item.htm"));
    const bool mall = IsItemAddress(QStringLiteral("http://a.mall.test/?id=1"));
    const bool builtIn = IsItemAddress(QStringLiteral("https://item.taobao.com/item.htm?id=42"));
    QVERIFY(market);
    QVERIFY(mall);
    QVERIFY(!builtIn);
}

void TestItemAddress::itemAddressIsReadOnceInTheFormFetched_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fetched"); // the text fetched and handed over
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("onMarketHost");
    QTest::addColumn<QString>("itemId"); // null: no id at all
    QTest::newRow("desktop") << QStringLiteral("https://item.taobao.com/item.htm?id=42&x=1")
                             << QStringLiteral("https://item.taobao.com/item.htm?id=42&x=1")
                             << QStringLiteral("item.taobao.com") << true << QStringLiteral("42");
    QTest::newRow("scheme-relative, read as https")
        << QStringLiteral("//detail.tmall.com/item.htm?id=7")
        << QStringLiteral("https://detail.tmall.com/item.htm?id=7")
        << QStringLiteral("detail.tmall.com") << true << QStringLiteral("7");
    // The blanks stay in the text (the id is cut from it as it stands); the URL drops them.
    QTest::newRow("blanks around")
        << QStringLiteral("  http://item.taobao.com/item.htm?id=5 ")
        << QStringLiteral("  http://item.taobao.com/item.htm?id=5 ")
        << QStringLiteral("item.taobao.com") << true << QStringLiteral("5 ");
    QTest::newRow("another host with the domain in it")
        << QStringLiteral("http://127.0.0.1/item.htm?from=taobao.com")
        << QStringLiteral("http://127.0.0.1/item.htm?from=taobao.com")
        << QStringLiteral("127.0.0.1") << false << QString();
}

void TestItemAddress::itemAddressIsReadOnceInTheFormFetched() {
    QFETCH(QString, address);
    QFETCH(QString, fetched);
    QFETCH(QString, host);
    QFETCH(bool, onMarketHost);
    QFETCH(QString, itemId);
    const ItemAddress parsed = ParseItemAddress(address);
    QCOMPARE(parsed.web.text, fetched);
    QCOMPARE(parsed.web.url.host(), host);
    QCOMPARE(parsed.web.onMarketHost, onMarketHost);
    QCOMPARE(parsed.itemId.has_value(), !itemId.isNull());
    QCOMPARE(parsed.itemId.value_or(QString()), itemId);
}

QTEST_MAIN(TestItemAddress)
#include "test_item_address.moc"
