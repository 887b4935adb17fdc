// The program holds nothing of the embedded browser, which runs in a process of its own: no
// library of Qt WebEngine is loaded and nothing is asked of Qt on its behalf, no browser process
// runs once start-up is over, and the first need starts one while the program still holds
// nothing of the web engine. Built and run in both builds.
#include "app/application_attributes.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "base/session.h"
#include "limu/config.h"
#include "login/show_login_window.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_http_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace limu;
using namespace limu::test;

namespace {

// Qt::AA_ShareOpenGLContexts as SetApplicationAttributes() left it, before the application
// object: Qt WebEngine, once linked, would set it itself.
bool SharedContextsAsked = false;

// Objects of the web engine's classes, by name, under the application's windows and the
// session: the test needs none of the web engine's headers and builds without them.
struct EngineObjects {
    int profiles = 0;
    int pages = 0;
    int views = 0;
};

EngineObjects Count(const QObjectList& roots) {
    EngineObjects count;
    for (QObject* root : roots) {
        QObjectList objects = root->findChildren<QObject*>();
        objects.append(root);
        for (QObject* object : std::as_const(objects)) {
            count.profiles += object->inherits("QWebEngineProfile");
            count.pages += object->inherits("QWebEnginePage");
            count.views += object->inherits("QWebEngineView");
        }
    }
    return count;
}

// The processes this one has started (the web engine's helpers), from /proc; none where there
// is no /proc.
int ChildProcesses() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    int children = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        children += fields.size() > 1 && fields[1] == self.toLatin1();
    }
    return children;
}

// Whether a library of Qt WebEngine is mapped into this process.
bool WebEngineLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt6WebEngine");
}

} // namespace

class TestBrowserOnDemand : public QObject {
    Q_OBJECT
private slots:
    void nothingAskedOfQtForTheBrowser();
    void startUpMakesNothingOfTheBrowser();
};

void TestBrowserOnDemand::nothingAskedOfQtForTheBrowser() {
    QVERIFY(!SharedContextsAsked);
    QVERIFY(!WebEngineLoaded());
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_DisableShaderDiskCache));
}

void TestBrowserOnDemand::startUpMakesNothingOfTheBrowser() {
    const ScopedConfig config;
    DataServerFixture data;
    TestHttpServer site;
    QVERIFY(data.listen());
    QVERIFY(site.listen());
    site.route("/item", HttpResponse::utf8(QStringLiteral("<html><body>item</body></html>")));
    config->FirstServerBase = data.base();
    config->SecondServerBase = data.base();

    {
        // As main() sets the program up.
        Session session;
        InstallLoginWindow(session);
        MainWindow window(session);
        QVERIFY(StartUp(session, window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();

        const auto roots = [&session] {
            QObjectList roots{&session.events, &session.network};
            for (QWidget* widget : QApplication::topLevelWidgets())
                roots.append(widget);
            return roots;
        };
        EngineObjects count = Count(roots());
        QCOMPARE(count.profiles, 0);
        QCOMPARE(count.pages, 0);
        QCOMPARE(count.views, 0);
        QCOMPARE(ChildProcesses(), 0);

        QVERIFY(!WebEngineLoaded());

        if (LIMU_TEST_WEB_ENGINE) {
            // First needed: the hidden browser follows an address in the browser process; the
            // program itself still holds nothing of the web engine.
            QVERIFY(session.followInHiddenBrowser);
            QCOMPARE(session.followInHiddenBrowser(site.url(QStringLiteral("/item"))),
                     site.url(QStringLiteral("/item")));
            count = Count(roots());
            QCOMPARE(count.profiles, 0);
            QCOMPARE(count.pages, 0);
            QCOMPARE(count.views, 0);
            QCOMPARE(ChildProcesses(), 1);
            QVERIFY(!WebEngineLoaded());
        } else {
            QVERIFY(!session.followInHiddenBrowser);
        }
    }
    // The program's end ends its browser process.
    QCOMPARE(ChildProcesses(), 0);
}

int main(int argc, char* argv[]) {
    SetApplicationAttributes();
    SharedContextsAsked = QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    TestBrowserOnDemand test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_browser_on_demand.moc"
