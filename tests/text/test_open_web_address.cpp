#include "text/open_web_address.h"

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

using namespace limu;

namespace {

// Takes the place of the desktop's browser for every scheme the cases use, so nothing
// outside the test ever opens.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                              QStringLiteral("ftp"), QStringLiteral("mailto")};

} // namespace

class TestOpenWebAddress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnlyAddressesWithLowerCaseHttp_data();
    void opensOnlyAddressesWithLowerCaseHttp();

private:
    OpenedUrls opened;
};

void TestOpenWebAddress::init() {
    opened.urls.clear();
    for (const QString& scheme : kSchemes)
        QDesktopServices::setUrlHandler(scheme, &opened, "open");
}

void TestOpenWebAddress::cleanup() {
    for (const QString& scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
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
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(opened.urls.first(), QUrl(address));
    } else {
        QVERIFY2(opened.urls.isEmpty(), qPrintable(opened.urls.value(0).toString()));
    }
}

QTEST_MAIN(TestOpenWebAddress)
#include "test_open_web_address.moc"
