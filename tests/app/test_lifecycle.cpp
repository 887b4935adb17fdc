// Closing the main window or the login window while a query, a batch or a hand-over waits.
// Each case runs in a child process of this executable set up as the program sets itself up
// (one Session, the real login window, the main window on the stack, the application's own
// loop), because a program that has ended stays ended: the parent checks that the child ended
// by itself, without a crash, and how far its operation got.
#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"
#include "login/login_window.h"
#include "login/show_login_window.h"
#include "login/web_browser.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>

using namespace limu;
using namespace limu::test;

namespace {

const char* const ScenarioVariable = "LIMU_LIFECYCLE_CASE";

void Report(const QString& line) {
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

LoginWindow* OpenLoginWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* login = qobject_cast<LoginWindow*>(widget);
        if (login && login->isVisible() && !login->closing())
            return login;
    }
    return nullptr;
}

ResultsWindow* ShownResults() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* results = qobject_cast<ResultsWindow*>(widget);
        if (results && results->isVisible())
            return results;
    }
    return nullptr;
}

// Runs action once condition holds, testing it every 20 ms.
void When(QObject* context, std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, condition, action] {
        if (!condition())
            return;
        timer->stop();
        timer->deleteLater();
        action();
    });
    timer->start(20);
}

// One case, from the program's start to its end.
int RunCase(const QString& name) {
    const bool batch = name.startsWith(QLatin1String("batch"));
    const bool handOver = name.contains(QLatin1String("hand-over"));
    const bool closeLoginFirst = name.endsWith(QLatin1String("close login"));

    Session session;
    InstallLoginWindow(session);
    DataServerFixture data;
    if (!data.listen())
        return 10;
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    config::Active().ReportBase = data.base();
    session.state.PrimaryServerBase = data.base();
    session.state.FallbackServerBase = data.base();
    session.state.InstallationId = QStringLiteral("abc123");
    data.prefixTable = PrefixTableText({{QStringLiteral("1"), QStringLiteral("女装^")}});
    data.leafParts[0] =
        LeafPartText({{QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("连衣裙")}});
    for (int part = 1; part < table_format::LeafTablePartCount; ++part)
        data.leafParts[part] = LeafPartText({});
    data.rules = RuleBody(FixtureRules(data.server.url(QStringLiteral("/cat?id="))));

    // Without a hand-over the item page never comes; with one, the first request of item 1
    // meets the security check and every later one (the login window's among them) the page.
    QMap<QString, int> requestsOf;
    data.server.route("/item.htm", [&](const HttpRequest& request) {
        const QString id =
            QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id"));
        const int n = requestsOf[id]++;
        if (!handOver)
            return HttpResponse::never();
        if (n == 0 && id == QLatin1String("1"))
            return HttpResponse::gbk(QStringLiteral("<html>访问受限了</html>"));
        return HttpResponse::gbk(
            DesktopItemPage(QStringLiteral("101"), QStringLiteral("宝贝") + id));
    });

    MainWindow window(session);
    window.SetIdle();
    window.show();
    QObject context;
    Ui::Form1& ui = window.controls();

    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    if (batch) {
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return 11;
        for (const char* id : {"1", "2", "3"})
            file.write(
                (data.server.url(QStringLiteral("/item.htm?id=")) + QLatin1String(id)).toUtf8() +
                "\r\n");
        file.close();
        // Answers the batch's file dialog with the list.
        OnNextFileDialog(&context, [list](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(list);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        QTimer::singleShot(0, ui.Command2, &QPushButton::click);
    } else {
        ui.Text2->setText(data.server.url(QStringLiteral("/item.htm?id=1")));
        QTimer::singleShot(0, ui.Command7, &QPushButton::click);
    }

    if (!handOver) {
        // The main window goes while the first item page is awaited.
        When(
            &context, [&] { return requestsOf.value(QStringLiteral("1")) > 0; },
            [&] { window.close(); });
    } else {
        When(
            &context,
            [] {
                LoginWindow* login = OpenLoginWindow();
                return login && login->browser().readyState() == WebBrowser::Complete;
            },
            [&] {
                if (closeLoginFirst) {
                    OpenLoginWindow()->close();
                    // The operation goes on; once it is over, the user closes what is left.
                    When(
                        &context,
                        [&] { return ui.Command7->isEnabled() && ui.Command2->isEnabled(); },
                        [&] {
                            Report(QStringLiteral("title: ") + ui.Label2->text());
                            Report(QStringLiteral("path: ") + ui.Label3->text());
                            if (ResultsWindow* results = ShownResults()) {
                                Report(QStringLiteral("rows: %1").arg(results->rows().size()));
                                results->setAttribute(Qt::WA_DeleteOnClose, false);
                                results->hide();
                            }
                            window.close();
                        });
                } else {
                    // The main window goes first; the program lives on in the login window.
                    window.close();
                    QTimer::singleShot(300, &context, [&] {
                        Report(QStringLiteral("login window still open: %1")
                                   .arg(OpenLoginWindow() != nullptr));
                        if (LoginWindow* login = OpenLoginWindow())
                            login->close();
                        // A batch stops at the item it was on and shows what it has; the
                        // program lasts until the user closes that too.
                        When(
                            &context, [] { return ShownResults() != nullptr; },
                            [] {
                                Report(
                                    QStringLiteral("rows: %1").arg(ShownResults()->rows().size()));
                                ShownResults()->close();
                            });
                    });
                }
            });
    }

    SetMessageHandler([](const QString& text, bool) {
        Report(QStringLiteral("message: ") + text);
        return MessageAnswer::Ok;
    });
    const int code = QApplication::exec();
    Report(QStringLiteral("ended: %1, item requests: %2").arg(code).arg(requestsOf.size()));
    SetMessageHandler(nullptr);
    // A results table shown as the program ended belongs to no one any more.
    if (ResultsWindow* results = ShownResults())
        delete results;
    return code;
}

} // namespace

class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void programEndsOrGoesOnCleanly_data();
    void programEndsOrGoesOnCleanly();
};

void TestLifecycle::programEndsOrGoesOnCleanly_data() {
    QTest::addColumn<QStringList>("expected"); // lines the case must print
    QTest::newRow("query waits, close main")
        << QStringList{QStringLiteral("ended: 0, item requests: 1")};
    // The run stops at the item it was on: no later item is asked for.
    QTest::newRow("batch waits, close main")
        << QStringList{QStringLiteral("ended: 0, item requests: 1")};
    QTest::newRow("query hand-over, close main")
        << QStringList{QStringLiteral("login window still open: 1"), QStringLiteral("ended: 0")};
    // The batch stops at the item it was on and shows its rows; the program ends once the
    // user has closed them too.
    QTest::newRow("batch hand-over, close main")
        << QStringList{QStringLiteral("login window still open: 1"), QStringLiteral("rows: 2"),
                       QStringLiteral("ended: 0, item requests: 1")};
    QTest::newRow("query hand-over, close login")
        << QStringList{QStringLiteral("title: 商品名称：宝贝1"),
                       QStringLiteral("path: 商品类目：女装==>连衣裙"), QStringLiteral("ended: 0")};
    // After the check of item 1 the run goes on with the others as usual.
    QTest::newRow("batch hand-over, close login")
        << QStringList{QStringLiteral("rows: 4"), QStringLiteral("ended: 0, item requests: 3")};
}

void TestLifecycle::programEndsOrGoesOnCleanly() {
    QFETCH(QStringList, expected);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ScenarioVariable),
                       QString::fromUtf8(QTest::currentDataTag()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    // The operations wait up to minutes when nothing ends them: a child still running after
    // two minutes did not end by itself.
    QVERIFY2(child.waitForFinished(120000), "the program did not end");
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(output));
    QVERIFY2(child.exitCode() == 0, qPrintable(output));
    for (const QString& line : expected)
        QVERIFY2(output.contains(line), qPrintable(output));
}

int main(int argc, char* argv[]) {
    PrepareWebEngine();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    const QString scenario = qEnvironmentVariable(ScenarioVariable);
    if (!scenario.isEmpty())
        return RunCase(scenario);
    TestLifecycle test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lifecycle.moc"
