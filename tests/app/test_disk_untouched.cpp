// The program writes nothing to disk. A child process of this executable, set up as the program
// sets itself up, opens the real login window (in the program's browser process) on a page,
// waits for it and closes it, with HOME
// and every XDG folder pointed at empty folders of its own; the parent then finds them empty.
// On an X server (Xvfb) the page is drawn with OpenGL, whose shader cache would go under HOME.
#include "app/application_attributes.h"
#include "base/session.h"
#include "login/browser_helper.h"
#include "login/show_login_window.h"
#include "tests/support/address_sanitizer.h"
#include "tests/support/fresh_home.h"
#include "tests/support/test_http_server.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace limu;
using limu::test::HttpResponse;
using limu::test::TestHttpServer;

namespace {

const char* const ChildVariable = "LIMU_DISK_CHILD";

// The child: the login window opened on a page of the server in the program's browser process,
// closed once the page is there; then that process is ended.
int OpenAndCloseTheLoginWindow() {
    TestHttpServer server;
    if (!server.listen())
        return 10;
    server.route("/login", HttpResponse::utf8(QStringLiteral(
                               "<html><body onload=\"fetch('/loaded')\"><p>login</p>"
                               "<canvas id=c></canvas><script>"
                               "document.getElementById('c').getContext('webgl');"
                               "document.cookie='kept=no';</script></body></html>")));
    Session session;
    InstallLoginWindow(session);
    BrowserHelper& browser = BrowserHelper::of(session);
    server.route("/loaded", [&browser](const test::HttpRequest&) {
        QTimer::singleShot(500, &browser, &BrowserHelper::closeLogin); // time to paint the page
        return HttpResponse::utf8(QString());
    });
    QObject::connect(&session.events, &SessionEvents::loginWindowClosed, &browser,
                     [&browser, &session] {
                         browser.end();
                         // Closed by its close step, not by a process that died.
                         const bool captured =
                             session.state.CapturedPageHtml.contains(QLatin1String("<p>login</p>"));
                         QCoreApplication::exit(captured ? 0 : 13);
                     });
    session.state.LoginTargetAddress = server.url(QStringLiteral("/login"));
    if (!session.showLoginWindow())
        return 11;
    QTimer::singleShot(30000, [] { QCoreApplication::exit(12); });
    return QApplication::exec();
}

} // namespace

class TestDiskUntouched : public QObject {
    Q_OBJECT
private slots:
    void loginWindowLeavesHomeAndXdgFoldersAsTheyWere_data();
    void loginWindowLeavesHomeAndXdgFoldersAsTheyWere();
};

void TestDiskUntouched::loginWindowLeavesHomeAndXdgFoldersAsTheyWere_data() {
    QTest::addColumn<bool>("onXServer");
    QTest::newRow("offscreen") << false;
    QTest::newRow("on an X server") << true;
}

void TestDiskUntouched::loginWindowLeavesHomeAndXdgFoldersAsTheyWere() {
    QFETCH(bool, onXServer);
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (onXServer && xvfbRun.isEmpty())
        QSKIP("xvfb-run is needed to run the window on an X server (scripts/deps.sh installs it)");
    const test::FreshHome home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
    // The program itself must keep the shader cache off, not the test's environment.
    environment.remove(QStringLiteral("QT_DISABLE_SHADER_DISK_CACHE"));
    home.applyTo(environment);

    QProcess child;
    if (onXServer) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Mesa's GLX driver keeps a block for the process and is unloaded before the leak
        // check, which then cannot name it: the block cannot be told from a leak of the
        // window's. The offscreen case checks the same window for leaks.
        if (test::UnderAddressSanitizer) {
            const QString sanitizerOptions = QStringLiteral("ASAN_OPTIONS");
            environment.insert(sanitizerOptions, environment.value(sanitizerOptions) +
                                                     QStringLiteral(":detect_leaks=0"));
        }
    }
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (onXServer)
        child.start(xvfbRun, {QStringLiteral("-a"), QCoreApplication::applicationFilePath()});
    else
        child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(60000), "the child did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QStringList written = home.written();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(QStringLiteral(", "))));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        SetApplicationAttributes();
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("limu"));
        return OpenAndCloseTheLoginWindow();
    }
    QApplication application(argc, argv);
    TestDiskUntouched test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_disk_untouched.moc"
