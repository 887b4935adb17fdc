// https in the embedded browser: the hidden browser and the login window refuse a certificate
// that is expired, for another name or from an unknown authority, without a dialog and without
// loading the page; one from the test's own authority, trusted in this test's own certificate
// store (the system's store of a user whose home is a temporary folder), works end to end: a
// hand-over to the login window on an https marketplace address gives back its page.
#include "base/session.h"
#include "base/status.h"
#include "limu/config.h"
#include "login/in_process_browser.h"
#include "login/login_window.h"
#include "login/web_browser.h"
#include "net/browser_check.h"
#include "tests/support/login_windows.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_windows.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

// The home folder the web engine finds its certificate store in; made before the application.
QString& TestHome() {
    static QString home;
    return home;
}

// The test's authority as a trusted issuer of server certificates in the user's store, as a
// user would import it.
Status TrustInUserStore(const QString& authorityFile) {
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (certutil.isEmpty())
        return {QStringLiteral("certutil not found (scripts/deps.sh installs libnss3-tools)")};
    const QString store = TestHome() + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(store);
    const QString database = QStringLiteral("sql:") + store;
    if (QProcess::execute(certutil, {QStringLiteral("-N"), QStringLiteral("-d"), database,
                                     QStringLiteral("--empty-password")}) != 0 ||
        QProcess::execute(certutil, {QStringLiteral("-A"), QStringLiteral("-d"), database,
                                     QStringLiteral("-n"), QStringLiteral("limu test authority"),
                                     QStringLiteral("-t"), QStringLiteral("C,,"),
                                     QStringLiteral("-i"), authorityFile}) != 0)
        return {QStringLiteral("certutil could not make the store")};
    return {};
}

// Any window but the login window that showed up: a dialog of some kind.
int OtherWindowsShown() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<LoginWindow*>(widget))
            ++shown;
    }
    return shown;
}

} // namespace

class TestBrowserTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void badCertificateIsRefusedWithoutAWord_data();
    void badCertificateIsRefusedWithoutAWord();
    void trustedCertificateWorksThroughAHandOver();

private:
    TestCertificates certificates_;
    Session session_;
    MessageRecorder messages_;
    ScopedConfig builtIn_;
};

void TestBrowserTls::initTestCase() {
    if (!certificates_.make())
        QSKIP(qPrintable(certificates_.error()));
    if (const Status trusted = TrustInUserStore(certificates_.authorityFile()); !trusted.ok())
        QSKIP(qPrintable(trusted.error));
    InstallInProcessLoginWindow(session_);
    messages_.start();
}

void TestBrowserTls::cleanup() {
    for (LoginWindow* window : OpenLoginWindows())
        window->close();
    QTRY_VERIFY(OpenLoginWindows().isEmpty());
    builtIn_.restore();
    session_.state = SharedState{};
    messages_.clear();
}

void TestBrowserTls::badCertificateIsRefusedWithoutAWord_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("loginWindow"); // else the hidden browser
    for (const char* certificate : {"expired", "other name", "unknown authority"}) {
        QTest::addRow("hidden browser, %s", certificate)
            << QString::fromLatin1(certificate) << false;
        QTest::addRow("login window, %s", certificate) << QString::fromLatin1(certificate) << true;
    }
}

void TestBrowserTls::badCertificateIsRefusedWithoutAWord() {
    QFETCH(QString, certificate);
    QFETCH(bool, loginWindow);
    const QSslConfiguration tls = certificate == QLatin1String("expired") ? certificates_.expired()
                                  : certificate == QLatin1String("other name")
                                      ? certificates_.otherName()
                                      : certificates_.unknownAuthority();
    TestHttpServer server;
    QVERIFY(server.listenTls(tls));
    server.route("/item.htm", HttpResponse::utf8(QStringLiteral("<p>item page</p>")));
    const QString address = server.url(QStringLiteral("/item.htm"));

    std::unique_ptr<WebBrowser> hidden;
    WebBrowser* browser = nullptr;
    if (loginWindow) {
        session_.state.LoginTargetAddress = address;
        ShowLoginWindow(session_);
        QCOMPARE(OpenLoginWindows().size(), 1);
        browser = &OpenLoginWindows().constFirst()->browser();
    } else {
        hidden = std::make_unique<WebBrowser>(session_);
        hidden->setSilent(true);
        hidden->navigate(address);
        browser = hidden.get();
    }
    QTRY_COMPARE_WITH_TIMEOUT(browser->readyState(), WebBrowser::Complete, 20000);

    QVERIFY(server.connections() > 0); // asked, and refused at the handshake
    QCOMPARE(server.total(), 0);
    QVERIFY(!browser->outerHtml().contains(QLatin1String("item page")));
    QCOMPARE(messages_.texts, QStringList());
    QCOMPARE(OtherWindowsShown(), 0);
}

void TestBrowserTls::trustedCertificateWorksThroughAHandOver() {
    TestHttpServer server;
    QVERIFY(server.listenTls(certificates_.good()));
    server.route("/item.htm", HttpResponse::utf8(QStringLiteral("<p>item page</p>")));
    const QString address = server.url(QStringLiteral("/item.htm?id=1"));
    config::Active().MarketDomain = QStringLiteral("127.0.0.1"); // the marketplace is here
    // The user closes the login window once its page is in.
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [] {
        const QList<LoginWindow*> windows = OpenLoginWindows();
        if (!windows.isEmpty() &&
            windows.constFirst()->browser().readyState() == WebBrowser::Complete)
            windows.constFirst()->close();
    });
    closer.start(50);

    const QString captured = BrowserCheck(session_, address);

    QVERIFY2(captured.contains(QLatin1String("<p>item page</p>")), qPrintable(captured));
    QCOMPARE(server.count("/item.htm"), 1);
    QCOMPARE(messages_.texts, QStringList());
}

int main(int argc, char* argv[]) {
    // The web engine reads the user's certificate store from the home folder when it starts:
    // this test's user has a home of its own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    TestHome() = home.path();
    qputenv("HOME", QFile::encodeName(home.path()));
    PrepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    TestBrowserTls test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_browser_tls.moc"
