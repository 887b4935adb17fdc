// The program built without its embedded browser (LIMU_WEB_ENGINE off, as for Windows with
// MinGW): the login window and the hidden browser say that there is none, the hand-over is
// refused, and the queries go on as after any refused hand-over.
#include "app/main_window.h"
#include "login/show_login_window.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/message_recorder.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_main.h"
#include "tests/support/window_on_data_server.h"

#include <QApplication>
#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

const QString NoBrowser = QStringLiteral("此版本没有内置浏览器，无法打开登录窗口。");

QWidgetList ShownWindows() {
    QWidgetList shown;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        if (window->isVisible())
            shown.append(window);
    return shown;
}

} // namespace

class TestNoBrowser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loginButtonSaysThereIsNoBrowser();
    void blockedPageTellsOnceAndTheQueriesGoOn();

private:
    void query(const QString& id);

    std::unique_ptr<WindowOnDataServer> bed_;
    MessageRecorder messages_;
};

void TestNoBrowser::init() {
    bed_ = std::make_unique<WindowOnDataServer>();
    QVERIFY(bed_->listen());
    InstallLoginWindow(bed_->session);
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    ServeOneCategory(bed_->data);
    bed_->data.server.route("/item.htm", [](const HttpRequest& request) {
        if (request.queryValue(QStringLiteral("id")) == QLatin1String("1"))
            return HttpResponse::gbk(DesktopItemPage(QStringLiteral("101"), QStringLiteral("裙")));
        return HttpResponse::gbk(QStringLiteral("<p>访问受限了</p>")); // the old check
    });
    messages_.start();
}

void TestNoBrowser::cleanup() {
    messages_.stop();
    bed_.reset();
}

void TestNoBrowser::query(const QString& id) {
    Ui::Form1& ui = bed_->window.controls();
    ui.Text2->setText(bed_->data.server.url(QStringLiteral("/item.htm?id=") + id));
    QTest::mouseClick(ui.Command7, Qt::LeftButton);
}

void TestNoBrowser::loginButtonSaysThereIsNoBrowser() {
    Ui::Form1& ui = bed_->window.controls();
    QTest::mouseClick(ui.Command4, Qt::LeftButton);
    QTest::mouseClick(ui.Command4, Qt::LeftButton);
    QCOMPARE(messages_.texts, QStringList(2, NoBrowser));
    QCOMPARE(ShownWindows(), QWidgetList{&bed_->window});
}

void TestNoBrowser::blockedPageTellsOnceAndTheQueriesGoOn() {
    SharedState& state = bed_->session.state;
    state.LoginWindowOpenCount = 1;
    QVERIFY(!bed_->session.followInHiddenBrowser);
    QVERIFY(!bed_->session.renderInHiddenBrowser);
    Ui::Form1& ui = bed_->window.controls();

    // Waiting for a window that never comes would take the test past its time limit.
    query(QStringLiteral("2"));
    QCOMPARE(messages_.texts, QStringList{NoBrowser});
    QCOMPARE(state.LoginTargetAddress, bed_->data.server.url(QStringLiteral("/item.htm?id=2")));
    QCOMPARE(ShownWindows(), QWidgetList{&bed_->window});
    QVERIFY(ui.Command7->isEnabled());

    // Told once: the next blocked page is refused without a word, and a page that opens gives
    // its title and path.
    query(QStringLiteral("3"));
    query(QStringLiteral("1"));
    QCOMPARE(messages_.texts, QStringList{NoBrowser});
    QCOMPARE(ui.Label2->text(), QStringLiteral("商品名称：裙"));
    QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目：女装==>连衣裙"));
}

LIMU_WIDGETS_TEST_MAIN(TestNoBrowser)
#include "test_no_browser.moc"
