// Closing the main window or the login window while a query, a batch or a hand-over waits.
// Each case runs in a child process of this executable set up as the program sets itself up
// (one Session, the real login window, the main window on the stack, the application's own
// loop), because a program that has ended stays ended: the parent checks that the child ended
// by itself, without a crash, and how far its operation got. The login window is in the
// child's own process, or in the browser process as the program runs it (limu-browser).
#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"
#include "login/browser_helper.h"
#include "login/in_process_browser.h"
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
#include <memory>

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

// What one case does: which operation waits, whether the marketplace sends its check first
// (so the login window opens), and which window the user closes first.
struct Scenario {
    bool batch = false;
    bool handOver = false;
    bool closeLoginFirst = false;
    bool browserProcess = false; // the login window in limu-browser, else in this process

    // Passed to the child process as one word each: "batch hand-over login process".
    QString text() const {
        return QStringList{batch ? QStringLiteral("batch") : QStringLiteral("query"),
                           handOver ? QStringLiteral("hand-over") : QStringLiteral("wait"),
                           closeLoginFirst ? QStringLiteral("login") : QStringLiteral("main"),
                           browserProcess ? QStringLiteral("process") : QStringLiteral("here")}
            .join(u' ');
    }
    static Scenario fromText(const QString& text) {
        const QStringList words = text.split(u' ');
        return {
            words.value(0) == QLatin1String("batch"), words.value(1) == QLatin1String("hand-over"),
            words.value(2) == QLatin1String("login"), words.value(3) == QLatin1String("process")};
    }
};

// The program of one case: its session with the real login window, a data server whose item
// pages answer as the scenario wants, and the main window on the stack.
class CaseRun {
public:
    explicit CaseRun(const Scenario& scenario)
        : scenario_(scenario) {
        if (scenario_.browserProcess)
            InstallLoginWindow(session_);
        else
            InstallInProcessLoginWindow(session_);
    }

    int run() {
        if (!data_.listen())
            return 10;
        serveData();
        window_ = std::make_unique<MainWindow>(session_);
        window_->SetIdle();
        window_->show();
        if (!startOperation())
            return 11;
        if (!scenario_.handOver)
            closeMainWhileTheFirstPageIsAwaited();
        else
            When(
                &context_, [this] { return loginWindowComplete(); }, [this] { handOverReached(); });
        SetMessageHandler([](const QString& text, bool) {
            Report(QStringLiteral("message: ") + text);
            return MessageAnswer::Ok;
        });
        const int code = QApplication::exec();
        Report(QStringLiteral("ended: %1, item requests: %2").arg(code).arg(requestsOf_.size()));
        SetMessageHandler(nullptr);
        // A results table shown as the program ended belongs to no one any more.
        if (ResultsWindow* results = ShownResults())
            delete results;
        return code;
    }

private:
    bool loginWindowComplete() {
        if (scenario_.browserProcess)
            return browserParsedTheItem_ && loginWindowOpen();
        LoginWindow* login = OpenLoginWindow();
        return login && login->browser().readyState() == WebBrowser::Complete;
    }

    bool loginWindowOpen() {
        return scenario_.browserProcess ? BrowserHelper::of(session_).loginOpen()
                                        : OpenLoginWindow() != nullptr;
    }

    // As the user's click on its close box.
    void closeTheLoginWindow() {
        if (scenario_.browserProcess)
            BrowserHelper::of(session_).closeLogin();
        else if (LoginWindow* login = OpenLoginWindow())
            login->close();
    }

    void serveData() {
        config::Active().MarketDomain = QStringLiteral("127.0.0.1");
        config::Active().ReportBase = data_.base();
        session_.state.PrimaryServerBase = data_.base();
        session_.state.FallbackServerBase = data_.base();
        session_.state.InstallationId = QStringLiteral("abc123");
        ServeOneCategory(data_);
        // Without a hand-over the item page never comes; with one, the first request of item
        // 1 meets the security check and every later one (the login window's among them) the
        // page.
        data_.server.route("/item.htm", [this](const HttpRequest& request) {
            const QString id =
                QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id"));
            const bool browser = request.header("User-Agent").contains("QtWebEngine");
            const int n = requestsOf_[id]++;
            if (!scenario_.handOver)
                return HttpResponse::never();
            if (n == 0 && id == QLatin1String("1"))
                return HttpResponse::gbk(QStringLiteral("<html>访问受限了</html>"));
            // The browser in another process tells when it has read the page to its end.
            return HttpResponse::gbk(
                DesktopItemPage(QStringLiteral("101"), QStringLiteral("宝贝") + id) +
                (browser ? QStringLiteral("<script>fetch('/parsed')</script>") : QString()));
        });
        data_.server.route("/parsed", [this](const HttpRequest&) {
            browserParsedTheItem_ = true;
            return HttpResponse::utf8(QString());
        });
    }

    bool startOperation() {
        Ui::Form1& ui = window_->controls();
        if (!scenario_.batch) {
            ui.Text2->setText(data_.server.url(QStringLiteral("/item.htm?id=1")));
            QTimer::singleShot(0, ui.Command7, &QPushButton::click);
            return true;
        }
        const QString list = dir_.filePath(QStringLiteral("list.txt"));
        QFile file(list);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (const char* id : {"1", "2", "3"})
            file.write(
                (data_.server.url(QStringLiteral("/item.htm?id=")) + QLatin1String(id)).toUtf8() +
                "\r\n");
        file.close();
        // Answers the batch's file dialog with the list.
        OnNextFileDialog(&context_, [list](QFileDialog* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(list);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        QTimer::singleShot(0, ui.Command2, &QPushButton::click);
        return true;
    }

    void closeMainWhileTheFirstPageIsAwaited() {
        When(
            &context_, [this] { return requestsOf_.value(QStringLiteral("1")) > 0; },
            [this] { window_->close(); });
    }

    void handOverReached() {
        if (scenario_.closeLoginFirst) {
            closeTheLoginWindow();
            // The operation goes on; once it is over, the user closes what is left.
            Ui::Form1& ui = window_->controls();
            When(
                &context_, [&ui] { return ui.Command7->isEnabled() && ui.Command2->isEnabled(); },
                [this] { reportWhatTheOperationShowedAndClose(); });
            return;
        }
        // The main window goes first; the program lives on in the login window.
        window_->close();
        QTimer::singleShot(300, &context_, [this] { closeTheLoginWindowLeft(); });
    }

    void reportWhatTheOperationShowedAndClose() {
        Ui::Form1& ui = window_->controls();
        Report(QStringLiteral("title: ") + ui.Label2->text());
        Report(QStringLiteral("path: ") + ui.Label3->text());
        if (ResultsWindow* results = ShownResults()) {
            Report(QStringLiteral("rows: %1").arg(results->rows().size()));
            results->setAttribute(Qt::WA_DeleteOnClose, false);
            results->hide();
        }
        window_->close();
    }

    void closeTheLoginWindowLeft() {
        Report(QStringLiteral("login window still open: %1").arg(loginWindowOpen()));
        closeTheLoginWindow();
        // A batch stops at the item it was on and shows what it has; the program lasts until
        // the user closes that too.
        When(
            &context_, [] { return ShownResults() != nullptr; },
            [] {
                Report(QStringLiteral("rows: %1").arg(ShownResults()->rows().size()));
                ShownResults()->close();
            });
    }

    const Scenario scenario_;
    Session session_;
    DataServerFixture data_;
    QTemporaryDir dir_;
    QMap<QString, int> requestsOf_;
    bool browserParsedTheItem_ = false;
    QObject context_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

class TestLifecycle : public QObject {
    Q_OBJECT
private slots:
    void programEndsOrGoesOnCleanly_data();
    void programEndsOrGoesOnCleanly();
};

void TestLifecycle::programEndsOrGoesOnCleanly_data() {
    QTest::addColumn<bool>("batch");           // a batch, else a single query
    QTest::addColumn<bool>("handOver");        // the marketplace's check opens the login window
    QTest::addColumn<bool>("closeLoginFirst"); // else the main window is closed first
    QTest::addColumn<bool>("browserProcess");  // the login window in limu-browser
    QTest::addColumn<QStringList>("expected"); // lines the case must print
    QTest::newRow("query waits, close main")
        << false << false << false << false
        << QStringList{QStringLiteral("ended: 0, item requests: 1")};
    // The run stops at the item it was on: no later item is asked for.
    QTest::newRow("batch waits, close main")
        << true << false << false << false
        << QStringList{QStringLiteral("ended: 0, item requests: 1")};
    for (const bool process : {false, true}) {
        const char* where = process ? ", browser process" : "";
        QTest::addRow("query hand-over, close main%s", where)
            << false << true << false << process
            << QStringList{QStringLiteral("login window still open: 1"),
                           QStringLiteral("ended: 0")};
        // The batch stops at the item it was on and shows its rows; the program ends once the
        // user has closed them too.
        QTest::addRow("batch hand-over, close main%s", where)
            << true << true << false << process
            << QStringList{QStringLiteral("login window still open: 1"), QStringLiteral("rows: 2"),
                           QStringLiteral("ended: 0, item requests: 1")};
        QTest::addRow("query hand-over, close login%s", where)
            << false << true << true << process
            << QStringList{QStringLiteral("title: 商品名称：宝贝1"),
                           QStringLiteral("path: 商品类目：女装==>连衣裙"),
                           QStringLiteral("ended: 0")};
        // After the check of item 1 the run goes on with the others as usual.
        QTest::addRow("batch hand-over, close login%s", where)
            << true << true << true << process
            << QStringList{QStringLiteral("rows: 4"), QStringLiteral("ended: 0, item requests: 3")};
    }
}

void TestLifecycle::programEndsOrGoesOnCleanly() {
    QFETCH(bool, batch);
    QFETCH(bool, handOver);
    QFETCH(bool, closeLoginFirst);
    QFETCH(bool, browserProcess);
    QFETCH(QStringList, expected);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ScenarioVariable),
                       Scenario{batch, handOver, closeLoginFirst, browserProcess}.text());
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
        return CaseRun(Scenario::fromText(scenario)).run();
    TestLifecycle test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_lifecycle.moc"
