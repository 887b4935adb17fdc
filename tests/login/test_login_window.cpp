#include "base/message_box.h"
#include "base/session.h"
#include "limu/config.h"
#include "login/in_process_browser.h"
#include "login/login_window.h"
#include "login/web_browser.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "tests/support/login_windows.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_windows.h"
#include "tests/support/scoped_config.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_main.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>

using namespace limu;
using limu::test::HttpResponse;
using limu::test::MessageRecorder;
using limu::test::OpenLoginWindows;
using limu::test::TestHttpServer;

namespace {

// Both texts are compared whole with what the recorder caught, so a change to the window's wording
// has to be made here too.
const QString NoUseMessage = QStringLiteral("弹窗无效，你要退出软件，重新拨号，换IP，再来");
const QString StopQuestion = QStringLiteral("网页打开未全部完成，是否强制停止并退出？");

// Matches the object name and the type together, among descendants only, and gives null when
// either differs. Most callers dereference the result directly, so they depend on the window's
// object names staying as they are.
template <typename T> T* Control(QWidget* window, const char* name) {
    return window->findChild<T*>(QLatin1String(name));
}

QPushButton* Button(QWidget* window, const char* name) {
    return Control<QPushButton>(window, name);
}

// The captured cookies as name=value pairs, by name.
QString CookieText(const QList<QNetworkCookie>& cookies) {
    QStringList pairs;
    for (const QNetworkCookie& cookie : cookies)
        pairs.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
    // Sorted because the order in which the cookies were captured is not part of what is tested:
    // hidden and seen compare as "hidden=1; seen=yes" whichever came first.
    pairs.sort();
    return pairs.join(QStringLiteral("; "));
}

// The body is sent without a head element. The browser adds an empty one while parsing, which is
// why the captured pages expected below contain "<head></head>" although no route sends it.
HttpResponse Page(const QString& body) {
    return HttpResponse::utf8(QStringLiteral("<html><body>") + body +
                              QStringLiteral("</body></html>"));
}

} // namespace

class TestLoginWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, then init() and cleanup() around each case. A slot whose
    // name ends in _data fills the table for the slot of the same name, and each row of it gets
    // its own init() and cleanup(), so rows do not inherit each other's session state.
    void initTestCase();
    void init();
    void cleanup();

    void windowHasTheFormsControls_data();
    void windowHasTheFormsControls();
    void windowIsAPlainTopLevelWindow();
    void everyControlHasAnAccessibleName();
    void loadStepNavigates_data();
    void loadStepNavigates();
    void openingCountsAndWarnsFromTheHundredth_data();
    void openingCountsAndWarnsFromTheHundredth();
    void noMorePopUpsJumpsTheCountTo100();
    void showingAnOpenWindowOnlyRaisesIt();
    void leaveIsEnabledByTheFirstFinishedDownload_data();
    void leaveIsEnabledByTheFirstFinishedDownload();
    void leaveWhileLoadingAsksFirst();
    void leaveWhenCompleteAsksNothing();
    void closeStepStoresPageCookiesAndMarker_data();
    void closeStepStoresPageCookiesAndMarker();
    void closingWhileLoadingStopsAndCapturesWhatIsThere();
    void capturedCookiesAreTheMarketplacesFromTheStore();
    void openButtonChoosesItsAddress_data();
    void openButtonChoosesItsAddress();
    void addressBoxShowsThePageOnDisplay();
    void backAndForwardFollowHistoryOnly();
    void refreshAndStopButtons();
    void reopenedWindowIsFresh();
    void handOverEndsWhenTheWindowCloses();
    void blockedFetchReturnsTheBrowsersPage();

private:
    LoginWindow* open();
    bool waitLoaded(LoginWindow* window);
    void closeByCloseBox(LoginWindow* window);

    TestHttpServer server_;
    Session session_;
    MessageRecorder messages_;
    test::ScopedConfig builtIn_;
};

void TestLoginWindow::initTestCase() {
    QVERIFY(server_.listen());
    InstallInProcessLoginWindow(session_);
    server_.route("/member/login.jhtml", Page(QStringLiteral("login page")));
    server_.route("/target", Page(QStringLiteral("target page")));
    server_.route("/typed", Page(QStringLiteral("typed page")));
    server_.route("/first", Page(QStringLiteral("first page")));
    server_.route("/second", Page(QStringLiteral("second page")));
    server_.route("/never", HttpResponse::never());
    messages_.start();
}

void TestLoginWindow::init() {
    session_.state = SharedState{};
    builtIn_.restore();
    config::Active().LoginPageAddress = server_.url(QStringLiteral("/member/login.jhtml"));
    messages_.clear();
    server_.clearLog();
}

void TestLoginWindow::cleanup() {
    const QList<LoginWindow*> windows = OpenLoginWindows();
    for (LoginWindow* window : windows) {
        QPointer<LoginWindow> guarded(window);
        window->close();
        QTRY_VERIFY(guarded.isNull());
    }
    builtIn_.restore();
}

// Relies on InstallLoginWindow() having been called for the session in initTestCase(). Returns
// null unless exactly one login window is open afterwards, so callers check the result before
// using it.
LoginWindow* TestLoginWindow::open() {
    session_.showLoginWindow();
    const QList<LoginWindow*> windows = OpenLoginWindows();
    return windows.size() == 1 ? windows.first() : nullptr;
}

// Good for the first page of a window only. The leave button stays enabled once a download has
// finished, so after that this returns true at once; later navigations need a signal spy of their
// own.
bool TestLoginWindow::waitLoaded(LoginWindow* window) {
    if (Button(window, "Command2")->isEnabled())
        return true;
    // No events are processed between the check above and this line, so the signal cannot slip
    // through before the spy is listening.
    QSignalSpy complete(&window->browser(), &WebBrowser::downloadComplete);
    return complete.wait(10000) && Button(window, "Command2")->isEnabled();
}

// Closes the native window, which takes the route of the title bar's close box instead of the
// leave button's click handler. On return the window object has been deleted, unless a check
// failed; a failed check here leaves this helper, not the case that called it.
void TestLoginWindow::closeByCloseBox(LoginWindow* window) {
    QPointer<LoginWindow> guarded(window);
    // A widget has no native window handle until it has been created on screen, and the next line
    // dereferences it.
    QVERIFY(window->windowHandle());
    window->windowHandle()->close();
    QTRY_VERIFY(guarded.isNull());
}

void TestLoginWindow::windowHasTheFormsControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("xTwips");
    QTest::addColumn<int>("widthTwips");
    QTest::addColumn<QColor>("colour");
    // A default QColor is invalid. Rows that use it skip the colour comparison at the end of the
    // test.
    const QColor none;
    const QColor orange(255, 224, 192);
    const QColor red(255, 128, 128);
    QTest::newRow("Command8 no more pop-ups")
        << "Command8" << QStringLiteral("不再弹窗") << 6000 << 975 << orange;
    QTest::newRow("Command5 back")
        << "Command5" << QStringLiteral("网页后退") << 7080 << 975 << none;
    QTest::newRow("Command6 forward")
        << "Command6" << QStringLiteral("网页前进") << 8160 << 975 << none;
    QTest::newRow("Command3 refresh")
        << "Command3" << QStringLiteral("刷新网页") << 9240 << 975 << orange;
    QTest::newRow("Command4 stop")
        << "Command4" << QStringLiteral("网页停止") << 10320 << 975 << none;
    // The empty caption doubles as a check that the address box starts without text.
    QTest::newRow("Text3 address box") << "Text3" << QString() << 11520 << 4935 << none;
    QTest::newRow("Command7 open") << "Command7" << QStringLiteral("打开") << 16560 << 735 << none;
    QTest::newRow("Command2 leave") << "Command2" << QStringLiteral("退出") << 17520 << 735 << red;
    QTest::newRow("Label4 instructions")
        << "Label4"
        << QStringLiteral(
               "如果淘宝网站要求输入淘宝帐号验证或输入验证码,请登录淘宝帐号或验证码（淘宝"
               "帐号可以用其他小号），输入后待网页完成后保存退出。")
        << 240 << 5535 << none;
}

void TestLoginWindow::windowHasTheFormsControls() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, xTwips);
    QFETCH(int, widthTwips);
    QFETCH(QColor, colour);
    LoginWindow* window = open();
    QVERIFY(window);
    QWidget* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    // The table is in twips, at 15 to the pixel. Command8 at 6000 with width 975 becomes x 400 and
    // width 65; the row shared by all these controls is at y 120 / 15 = 8 with height 375 / 15 =
    // 25.
    QCOMPARE(control->geometry(), QRect(xTwips / 15, 120 / 15, widthTwips / 15, 375 / 15));
    // The text getter depends on the kind of control. Whatever is neither button nor label is
    // taken to be a line edit, so a row for another kind of widget needs its own branch.
    if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), caption);
    else
        QCOMPARE(qobject_cast<QLineEdit*>(control)->text(), caption);
    if (colour.isValid())
        QCOMPARE(control->palette().color(QPalette::Button), colour);
}

void TestLoginWindow::everyControlHasAnAccessibleName() {
    LoginWindow* window = open();
    QVERIFY(window);
    // Where a control shows a caption, the spoken name equals it. The address box and the browser
    // show none, so their names have to be set explicitly.
    const QList<QPair<const char*, QString>> names = {
        {"Form4", QStringLiteral("登录帐号")},
        {"Label4",
         QStringLiteral("如果淘宝网站要求输入淘宝帐号验证或输入验证码,请登录淘宝帐号或验证"
                        "码（淘宝帐号可以用其他小号），输入后待网页完成后保存退出。")},
        {"Command8", QStringLiteral("不再弹窗")},
        {"Command5", QStringLiteral("网页后退")},
        {"Command6", QStringLiteral("网页前进")},
        {"Command3", QStringLiteral("刷新网页")},
        {"Command4", QStringLiteral("网页停止")},
        {"Text3", QStringLiteral("网页地址")},
        {"Command7", QStringLiteral("打开")},
        {"Command2", QStringLiteral("退出")},
        {"WebBrowser1", QStringLiteral("网页")},
    };
    for (const auto& [name, spoken] : names) {
        // findChild() looks at descendants and never at the object itself, so the window, listed
        // as Form4, is matched by its own name first.
        QWidget* control = window->objectName() == QLatin1String(name)
                               ? window
                               : window->findChild<QWidget*>(QLatin1String(name));
        // Passes the object name as the failure message, since a loop gives no row name to tell
        // which control is absent.
        QVERIFY2(control, name);
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), spoken);
    }
}

void TestLoginWindow::windowIsAPlainTopLevelWindow() {
    LoginWindow* window = open();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("登录帐号"));
    // 18525 / 15 = 1235 by 11745 / 15 = 783 pixels.
    QCOMPARE(window->size(), QSize(18525 / 15, 11745 / 15));
    QVERIFY(window->isWindow());
    QVERIFY(!window->parentWidget());
    QVERIFY(!window->isModal());
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    // cleanup() and closeByCloseBox() wait for the window's deletion, so without this attribute
    // they would time out.
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    // In pixels this is 1217 by 737 at (8, 40), so the browser ends at x 1225 and y 777, inside
    // the window's 1235 by 783.
    QCOMPARE(Control<QWidget>(window, "WebBrowser1")->geometry(),
             QRect(120 / 15, 600 / 15, 18255 / 15, 11055 / 15));
    auto* instructions = Control<QLabel>(window, "Label4");
    QCOMPARE(instructions->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The whole instruction in two lines.
    QVERIFY(instructions->heightForWidth(instructions->width()) <=
            2 * instructions->fontMetrics().height());
    // Read without waiting for the page: this is the state right after opening, before a finished
    // download enables the leave button and the address box is filled.
    QVERIFY(!Button(window, "Command2")->isEnabled());
    QVERIFY(Control<QLineEdit>(window, "Text3")->text().isEmpty());
}

void TestLoginWindow::loadStepNavigates_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("expectedPath");
    QTest::newRow("no hand-over yet: the login page")
        << QString() << QByteArray("/member/login.jhtml");
    QTest::newRow("blank target: the login page") << "   " << QByteArray("/member/login.jhtml");
    QTest::newRow("handed-over address") << "/target" << QByteArray("/target");
}

void TestLoginWindow::loadStepNavigates() {
    QFETCH(QString, target);
    QFETCH(QByteArray, expectedPath);
    // Rows give a path because the server's port is not known in the table. Blank values are
    // passed on unchanged, spaces included, as the window's own handling of them is being tested.
    session_.state.LoginTargetAddress =
        target.startsWith(QLatin1Char('/')) ? server_.url(target) : target;
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    QCOMPARE(server_.count(expectedPath), 1);
    // Together with the line above this shows that the other page was not requested: for "/target"
    // the sum is 0 + 1.
    QCOMPARE(server_.count("/member/login.jhtml") + server_.count("/target"), 1);
    QCOMPARE(window->browser().location(), server_.url(QString::fromLatin1(expectedPath)));
    QVERIFY(window->browser().silent());
}

void TestLoginWindow::openingCountsAndWarnsFromTheHundredth_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("warned");
    QTest::newRow("start value 1") << 1 << false;
    // The count is raised first and judged afterwards: 98 gives 99 and stays silent, while 99
    // gives 100 and warns.
    QTest::newRow("98 becomes 99") << 98 << false;
    QTest::newRow("99 becomes 100") << 99 << true;
    QTest::newRow("after no more pop-ups") << 100 << true;
}

void TestLoginWindow::openingCountsAndWarnsFromTheHundredth() {
    QFETCH(int, before);
    QFETCH(bool, warned);
    session_.state.LoginWindowOpenCount = before;
    LoginWindow* window = open();
    QVERIFY(window);
    QCOMPARE(session_.state.LoginWindowOpenCount, before + 1);
    // Compares the whole list, so a second message or a different one fails too.
    QCOMPARE(messages_.texts, warned ? QStringList{NoUseMessage} : QStringList{});
    if (warned)
        QCOMPARE(messages_.withCancel.first(), false);
    // The message only informs: the window navigates and stays open.
    QVERIFY(waitLoaded(window));
    QVERIFY(window->isVisible());
    QCOMPARE(server_.count("/member/login.jhtml"), 1);
}

void TestLoginWindow::noMorePopUpsJumpsTheCountTo100() {
    LoginWindow* window = open();
    QVERIFY(window);
    QCOMPARE(session_.state.LoginWindowOpenCount, 2);
    QTest::mouseClick(Button(window, "Command8"), Qt::LeftButton);
    // The button sets the count instead of adding to it, here from 2 to 100, and the window stays
    // open.
    QCOMPARE(session_.state.LoginWindowOpenCount, 100);
    QVERIFY(window->isVisible());
    QCOMPARE(OpenLoginWindows().size(), 1);
    closeByCloseBox(window);
    QCOMPARE(session_.state.LoginDoneMarker, QStringLiteral("ieok"));
    // The warning belongs to an opening, so neither the jump to 100 nor the closing shows it.
    QVERIFY(messages_.texts.isEmpty());
    // Opened by hand afterwards, the window says it no longer helps.
    QVERIFY(open());
    QCOMPARE(messages_.texts, QStringList{NoUseMessage});
    // The opening adds one to the stored 100. The raised count lives in the session and outlasts
    // the window in which it was set.
    QCOMPARE(session_.state.LoginWindowOpenCount, 101);
}

void TestLoginWindow::showingAnOpenWindowOnlyRaisesIt() {
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/first"));
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    // A changed target makes an unwanted navigation visible: it would show up as a request for
    // "/second".
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/second"));
    ShowLoginWindow(session_);
    QCOMPARE(OpenLoginWindows(), QList<LoginWindow*>{window});
    // Still 2 from the first opening, as raising an open window does not count as another one.
    QCOMPARE(session_.state.LoginWindowOpenCount, 2);
    // Lets the event loop run for a moment, so that a stray navigation would have time to reach
    // the server before the count of 0 is checked.
    QTest::qWait(100);
    QCOMPARE(server_.count("/second"), 0);
    QCOMPARE(server_.count("/first"), 1);
    QCOMPARE(window->browser().location(), server_.url(QStringLiteral("/first")));
}

void TestLoginWindow::leaveIsEnabledByTheFirstFinishedDownload_data() {
    QTest::addColumn<bool>("reachable");
    QTest::newRow("page loaded") << true;
    QTest::newRow("page failed") << false;
}

void TestLoginWindow::leaveIsEnabledByTheFirstFinishedDownload() {
    QFETCH(bool, reachable);
    // Listening briefly obtains a free port. Once the socket is closed nothing answers there, so
    // the browser's connection is refused at once instead of timing out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port has to be read before close(), after which serverPort() returns 0.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/gone").arg(closed.serverPort());
    closed.close();
    session_.state.LoginTargetAddress =
        reachable ? server_.url(QStringLiteral("/target")) : refused;
    LoginWindow* window = open();
    QVERIFY(window);
    QSignalSpy complete(&window->browser(), &WebBrowser::downloadComplete);
    QVERIFY(!Button(window, "Command2")->isEnabled());
    QVERIFY(complete.wait(10000));
    QVERIFY(Button(window, "Command2")->isEnabled());
    QVERIFY(messages_.texts.isEmpty()); // no message of its own for a failed page
}

void TestLoginWindow::leaveWhileLoadingAsksFirst() {
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    Control<QLineEdit>(window, "Text3")->setText(server_.url(QStringLiteral("/never")));
    QTest::mouseClick(Button(window, "Command7"), Qt::LeftButton);
    // Waits until the request has reached the server. Clicking leave earlier could find the first
    // page still complete, and the question would not be asked.
    QTRY_COMPARE(server_.count("/never"), 1);
    QCOMPARE(window->browser().readyState(), WebBrowser::Loading);

    QSignalSpy closed(&session_.events, &SessionEvents::loginWindowClosed);
    // Cancel has to leave everything as it was: the same window, a load still running, no marker
    // and no closed signal.
    messages_.answers = {MessageAnswer::Cancel};
    QTest::mouseClick(Button(window, "Command2"), Qt::LeftButton);
    QCOMPARE(messages_.texts, QStringList{StopQuestion});
    QCOMPARE(messages_.withCancel, QList<bool>{true});
    QCOMPARE(OpenLoginWindows(), QList<LoginWindow*>{window});
    QCOMPARE(window->browser().readyState(), WebBrowser::Loading);
    QVERIFY(session_.state.LoginDoneMarker.isEmpty());
    QCOMPARE(closed.count(), 0);

    QPointer<LoginWindow> guarded(window);
    messages_.answers = {MessageAnswer::Ok};
    QTest::mouseClick(Button(window, "Command2"), Qt::LeftButton);
    // Two in total, since the recorder was not cleared after the cancelled attempt.
    QCOMPARE(messages_.texts.size(), 2);
    // Checked straight after the click: the marker is set and the signal sent while the click is
    // handled, whereas the window's deletion comes later and is waited for.
    QCOMPARE(closed.count(), 1);
    QCOMPARE(session_.state.LoginDoneMarker, QStringLiteral("ieok"));
    QTRY_VERIFY(guarded.isNull());
}

void TestLoginWindow::leaveWhenCompleteAsksNothing() {
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    QPointer<LoginWindow> guarded(window);
    QTest::mouseClick(Button(window, "Command2"), Qt::LeftButton);
    QVERIFY(messages_.texts.isEmpty());
    QTRY_VERIFY(guarded.isNull());
    // The marker is kept in the session, so it can be read after the window has gone.
    QCOMPARE(session_.state.LoginDoneMarker, QStringLiteral("ieok"));
}

void TestLoginWindow::closeStepStoresPageCookiesAndMarker_data() {
    QTest::addColumn<bool>("byLeaveButton");
    QTest::newRow("close box") << false;
    QTest::newRow("leave button") << true;
}

void TestLoginWindow::closeStepStoresPageCookiesAndMarker() {
    QFETCH(bool, byLeaveButton);
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    // Holds "class=" twice, once as a quoted attribute and once as plain text. The capture leaves
    // the first alone and puts a quote after the second, so "class=open" is expected back as
    // "class="open".
    HttpResponse page = Page(QStringLiteral("<p class=\"quoted\">checked class=open</p>"
                                            "<script>document.cookie = 'seen=yes; path=/';"
                                            "</script>"));
    page.headers.append({QByteArray("Set-Cookie"), QByteArray("hidden=1; path=/; HttpOnly")});
    server_.route("/check", page);
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/check"));
    // An old value that closing has to replace; if the capture were skipped, this text would show
    // up in the comparison.
    session_.state.CapturedPageHtml = QStringLiteral("page of an earlier hand-over");
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));

    // What the waiting hand-over finds when it is told the window has closed.
    SharedState seen;
    int closedSignals = 0;
    connect(&session_.events, &SessionEvents::loginWindowClosed, this, [&] {
        // Copied inside the handler, not after it, to prove that page, cookies and marker are all
        // stored before the signal goes out.
        seen = session_.state;
        ++closedSignals;
    });
    if (byLeaveButton) {
        QPointer<LoginWindow> guarded(window);
        QTest::mouseClick(Button(window, "Command2"), Qt::LeftButton);
        QTRY_VERIFY(guarded.isNull());
    } else {
        closeByCloseBox(window);
    }
    // The handler refers to local variables of this function, while the session lives on and
    // signals again in later cases. Without this line those signals would write to variables that
    // no longer exist.
    disconnect(&session_.events, &SessionEvents::loginWindowClosed, this, nullptr);
    QCOMPARE(closedSignals, 1);
    QCOMPARE(seen.LoginDoneMarker, QStringLiteral("ieok"));
    QCOMPARE(
        seen.CapturedPageHtml,
        QStringLiteral("<html><head></head><body><p class=\"quoted\">checked class=\"open</p>"
                       "<script>document.cookie = 'seen=yes; path=/';</script></body></html>"));
    // The store's cookies of the marketplace, those its scripts cannot read included.
    QCOMPARE(CookieText(seen.CapturedCookies), QStringLiteral("hidden=1; seen=yes"));
    QVERIFY(messages_.texts.isEmpty());
}

void TestLoginWindow::closingWhileLoadingStopsAndCapturesWhatIsThere() {
    QByteArray body = "<html><body><p>FIRST PART</p>";
    body += QByteArray(4000, ' ');
    // The server sends this many bytes and then stalls: 29 of markup and text plus 4000 spaces
    // make 4029. SECOND PART lies beyond that point and never reaches the browser.
    const int sent = int(body.size());
    body += "<p>SECOND PART</p></body></html>";
    server_.route("/slow", HttpResponse::stalled(body, sent));
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/slow"));
    LoginWindow* window = open();
    QVERIFY(window);
    // Polls the document itself, because a stalled load gives no completion signal to wait for.
    QTRY_VERIFY_WITH_TIMEOUT(window->browser().outerHtml().contains(QLatin1String("FIRST PART")),
                             10000);
    QCOMPARE(window->browser().readyState(), WebBrowser::Loading);
    QVERIFY(!Button(window, "Command2")->isEnabled());
    QSignalSpy stopped(&window->browser(), &WebBrowser::downloadComplete);
    closeByCloseBox(window); // the close box asks nothing, even while loading
    QVERIFY(messages_.texts.isEmpty());
    QCOMPARE(session_.state.LoginDoneMarker, QStringLiteral("ieok"));
    QVERIFY(session_.state.CapturedPageHtml.contains(QLatin1String("FIRST PART")));
    QVERIFY(!session_.state.CapturedPageHtml.contains(QLatin1String("SECOND PART")));
    // Closing stops the running load, and that stop is reported as one finished download. The spy
    // holds its own record, so it can be read after the browser has been deleted.
    QCOMPARE(stopped.count(), 1);
}

void TestLoginWindow::capturedCookiesAreTheMarketplacesFromTheStore() {
    // The marketplace's page sets its cookies and sends the browser on to another site, which
    // sets its own: the window is closed there.
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    const QString foreign = QStringLiteral("http://localhost:%1/foreign").arg(server_.port());
    HttpResponse market = HttpResponse::redirect(foreign.toUtf8());
    market.headers.append({QByteArray("Set-Cookie"), QByteArray("session=s1; path=/; HttpOnly")});
    market.headers.append({QByteArray("Set-Cookie"), QByteArray("mine=m1; path=/")});
    server_.route("/market", market);
    HttpResponse other = Page(QStringLiteral("another site"));
    other.headers.append({QByteArray("Set-Cookie"), QByteArray("theirs=t1; path=/")});
    server_.route("/foreign", other);
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/market"));
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    // Makes sure the window really stands on the other site. The marketplace's cookies can then
    // come from the store alone, as the page on display has no access to them.
    QCOMPARE(window->browser().location(), foreign);
    closeByCloseBox(window);

    // The session's store keeps the cookies of earlier cases too: only these matter here.
    const QString captured = CookieText(session_.state.CapturedCookies);
    QVERIFY2(captured.contains(QLatin1String("mine=m1")) &&
                 captured.contains(QLatin1String("session=s1")),
             qPrintable(captured));
    QVERIFY2(!captured.contains(QLatin1String("theirs")), qPrintable(captured));
}

void TestLoginWindow::openButtonChoosesItsAddress_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("expectedPath");
    QTest::newRow("typed address") << "/typed"
                                   << "/target" << QByteArray("/typed");
    QTest::newRow("blank box: handed-over address") << "   "
                                                    << "/target" << QByteArray("/target");
    QTest::newRow("empty box: handed-over address") << ""
                                                    << "/target" << QByteArray("/target");
    QTest::newRow("both blank: the login page") << "  "
                                                << "" << QByteArray("/member/login.jhtml");
}

void TestLoginWindow::openButtonChoosesItsAddress() {
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QByteArray, expectedPath);
    auto address = [this](const QString& path) {
        return path.startsWith(QLatin1Char('/')) ? server_.url(path) : path;
    };
    // Starts on a page that no row expects, so the single request counted at the end can only come
    // from the open button.
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/first"));
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    // Changed after opening, which shows that the button reads the session's address when it is
    // clicked and not when the window was made.
    session_.state.LoginTargetAddress = address(target);
    Control<QLineEdit>(window, "Text3")->setText(address(typed));
    // waitLoaded() would return at once here, as the first page has already enabled the leave
    // button.
    QSignalSpy complete(&window->browser(), &WebBrowser::downloadComplete);
    QTest::mouseClick(Button(window, "Command7"), Qt::LeftButton);
    QVERIFY(complete.wait(10000));
    QCOMPARE(window->browser().location(), server_.url(QString::fromLatin1(expectedPath)));
    QCOMPARE(server_.count(expectedPath), 1);
}

void TestLoginWindow::addressBoxShowsThePageOnDisplay() {
    // The handed-over address sends the browser elsewhere: the box names where it is.
    server_.route("/moved", HttpResponse::redirect("/second"));
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/moved"));
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    auto* box = Control<QLineEdit>(window, "Text3");
    QCOMPARE(box->text(), server_.url(QStringLiteral("/second")));

    // A page's own navigation (a link, a script) moves the box along.
    QSignalSpy complete(&window->browser(), &WebBrowser::downloadComplete);
    window->browser().navigate(server_.url(QStringLiteral("/first")));
    QVERIFY(complete.wait(10000));
    QCOMPARE(box->text(), server_.url(QStringLiteral("/first")));

    // What the user is typing is left alone until it is opened.
    box->setFocus();
    // Real key presses matter here: Qt reports them as edits by the user, which setText() does
    // not.
    QTest::keyClicks(box, QStringLiteral("/typed"));
    // Read back and not assumed, since the keys are added to whatever the box already holds.
    const QString typing = box->text();
    complete.clear();
    // A refresh finishes a load, the very moment at which the box would otherwise be overwritten
    // with the page's address.
    QTest::mouseClick(Button(window, "Command3"), Qt::LeftButton);
    QVERIFY(complete.wait(10000));
    QCOMPARE(box->text(), typing);

    // Once opened, the box follows the page again, wherever the typed address leads.
    box->clear();
    QTest::keyClicks(box, server_.url(QStringLiteral("/moved")));
    complete.clear();
    QTest::mouseClick(Button(window, "Command7"), Qt::LeftButton);
    QVERIFY(complete.wait(10000));
    // The typed address ends in "/moved", so "/second" shows that the box now follows the page and
    // no longer keeps the typed text.
    QCOMPARE(box->text(), server_.url(QStringLiteral("/second")));
}

void TestLoginWindow::backAndForwardFollowHistoryOnly() {
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/first"));
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    WebBrowser& browser = window->browser();
    // No history yet: both do nothing.
    QTest::mouseClick(Button(window, "Command5"), Qt::LeftButton);
    QTest::mouseClick(Button(window, "Command6"), Qt::LeftButton);
    // Gives a wrongly started navigation time to change the address or the loading state before
    // both are checked.
    QTest::qWait(100);
    QCOMPARE(browser.location(), server_.url(QStringLiteral("/first")));
    QCOMPARE(browser.readyState(), WebBrowser::Complete);

    QSignalSpy complete(&browser, &WebBrowser::downloadComplete);
    browser.navigate(server_.url(QStringLiteral("/second")));
    QVERIFY(complete.wait(10000));
    QTest::mouseClick(Button(window, "Command5"), Qt::LeftButton);
    // Polls the address instead of counting requests, because the browser may take a page of its
    // history from its cache.
    QTRY_COMPARE(browser.location(), server_.url(QStringLiteral("/first")));
    QTest::mouseClick(Button(window, "Command6"), Qt::LeftButton);
    QTRY_COMPARE(browser.location(), server_.url(QStringLiteral("/second")));
    QVERIFY(messages_.texts.isEmpty());
}

void TestLoginWindow::refreshAndStopButtons() {
    session_.state.LoginTargetAddress = server_.url(QStringLiteral("/first"));
    LoginWindow* window = open();
    QVERIFY(window);
    QVERIFY(waitLoaded(window));
    QSignalSpy complete(&window->browser(), &WebBrowser::downloadComplete);
    QTest::mouseClick(Button(window, "Command3"), Qt::LeftButton);
    QVERIFY(complete.wait(10000));
    // One request from opening the window and one from the refresh.
    QCOMPARE(server_.count("/first"), 2);

    window->browser().navigate(server_.url(QStringLiteral("/never")));
    // The load has to be under way before the stop button is clicked, or there would be nothing to
    // stop.
    QTRY_COMPARE(server_.count("/never"), 1);
    complete.clear();
    QTest::mouseClick(Button(window, "Command4"), Qt::LeftButton);
    QVERIFY(complete.wait(5000));
    // A stopped load ends like a finished one, with the completion signal and the Complete state,
    // although the server never answered.
    QCOMPARE(window->browser().readyState(), WebBrowser::Complete);
}

void TestLoginWindow::reopenedWindowIsFresh() {
    LoginWindow* first = open();
    QVERIFY(first);
    QVERIFY(waitLoaded(first));
    // The text is put into the first window so that anything carried over to the second would be
    // seen.
    Control<QLineEdit>(first, "Text3")->setText(QStringLiteral("typed before"));
    closeByCloseBox(first);
    LoginWindow* second = open();
    QVERIFY(second);
    QVERIFY(Control<QLineEdit>(second, "Text3")->text().isEmpty());
    QVERIFY(!Button(second, "Command2")->isEnabled());
    // 1 at the start, then 2 and 3: the controls begin anew with each window, but the count
    // belongs to the session.
    QCOMPARE(session_.state.LoginWindowOpenCount, 3);
}

void TestLoginWindow::handOverEndsWhenTheWindowCloses() {
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    server_.route("/blocked", Page(QStringLiteral("<div class=\"captcha\">solve me</div>")));
    const QString blocked = server_.url(QStringLiteral("/blocked"));
    // The user: waits for the page, then leaves by "退出".
    QTimer user;
    // BrowserCheck() does not return until the window has closed, so the clicks have to come from
    // a timer that fires in the event loop running meanwhile.
    connect(&user, &QTimer::timeout, this, [&] {
        const QList<LoginWindow*> windows = OpenLoginWindows();
        if (windows.size() == 1 && Button(windows.first(), "Command2")->isEnabled()) {
            // Stopped before the click, so that a further tick cannot click a window that is
            // already closing.
            user.stop();
            QTest::mouseClick(Button(windows.first(), "Command2"), Qt::LeftButton);
        }
    });
    // Has to be started before the call below, which blocks this function.
    user.start(20);
    const QString page = BrowserCheck(session_, blocked);
    QCOMPARE(page,
             QStringLiteral(
                 "<html><head></head><body><div class=\"captcha\">solve me</div></body></html>"));
    // The hand-over itself stores the address it was given, and the window reads its target from
    // there.
    QCOMPARE(session_.state.LoginTargetAddress, blocked);
    QCOMPARE(session_.state.LoginWindowOpenCount, 2);
    // BrowserCheck() makes no request of its own; the one counted here is the browser's.
    QCOMPARE(server_.count("/blocked"), 1);
    QVERIFY(OpenLoginWindows().isEmpty());
}

void TestLoginWindow::blockedFetchReturnsTheBrowsersPage() {
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    server_.route("/item", HttpResponse::gbk(QStringLiteral(
                               "<html><body><b class=x>访问受限了</b></body></html>")));
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        const QList<LoginWindow*> windows = OpenLoginWindows();
        if (windows.size() == 1 && Button(windows.first(), "Command2")->isEnabled()) {
            user.stop();
            closeByCloseBox(windows.first());
        }
    });
    user.start(20);
    QString address = server_.url(QStringLiteral("/item"));
    const QString page = FetchPage(session_, address, WaitMode::OneMinute).text;
    QCOMPARE(page, QStringLiteral(
                       "<html><head></head><body><b class=\"x\">访问受限了</b></body></html>"));
    QCOMPARE(server_.count("/item"), 2); // the fetch, then the browser
}

LIMU_BROWSER_TEST_MAIN(TestLoginWindow)
#include "test_login_window.moc"
