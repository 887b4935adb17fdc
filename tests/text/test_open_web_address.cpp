#include "tests/support/opened_urls.h"
#include "text/open_web_address.h"

#include <QTest>
#include <QUrl>

using namespace limu;
using limu::test::OpenedUrls;

namespace {

// Every scheme the cases use.
const QStringList Schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                             QStringLiteral("mailto")};

} // namespace

class TestOpenWebAddress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnlyAddressesWithLowerCaseHttp_data();
    void opensOnlyAddressesWithLowerCaseHttp();

private:
    OpenedUrls opened_;
};

void TestOpenWebAddress::init() {
    opened_.urls.clear();
    opened_.handle(Schemes);
}

void TestOpenWebAddress::cleanup() {
    opened_.release();
}

void TestOpenWebAddress::opensOnlyAddressesWithLowerCaseHttp_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("plain http address") << QStringLiteral("http://127.0.0.1:8931/a.html") << true;
    QTest::newRow("https address") << QStringLiteral("https://example.com/x?y=1") << true;
    QTest::newRow("http only inside a query parameter")
        << QStringLiteral("ftp://example.com/?next=http") << true;
    QTest::newRow("http inside a mail address") << QStringLiteral("mailto:a@b.c?body=http") << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://EXAMPLE.COM/") << false;
    QTest::newRow("mixed-case scheme") << QStringLiteral("Http://example.com/") << false;
    QTest::newRow("no http at all") << QStringLiteral("ftp://example.com/") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaces only") << QStringLiteral("   ") << false;
    QTest::newRow("tab is not blank but holds no http") << QStringLiteral("\t") << false;
}

void TestOpenWebAddress::opensOnlyAddressesWithLowerCaseHttp() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    OpenWebAddress(address);
    if (opens) {
        QCOMPARE(opened_.urls.size(), 1);
        QCOMPARE(opened_.urls.first(), QUrl(address));
    } else {
        QVERIFY2(opened_.urls.isEmpty(), qPrintable(opened_.urls.value(0).toString()));
    }
}

QTEST_MAIN(TestOpenWebAddress)
#include "test_open_web_address.moc"
