#include "app/main_window.h"
#include "base/session.h"
#include "limu/config.h"
#include "tests/support/opened_urls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

using namespace limu;
using limu::test::OpenedUrls;

namespace {

// The form is laid out in twips, 15 to the pixel.
QRect FromTwips(int left, int top, int width, int height) {
    auto px = [](int twips) { return qRound(twips / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

QString TextOf(const QWidget* control) {
    if (auto edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto label = qobject_cast<const QLabel*>(control))
        return label->text();
    return QString();
}

bool Near(QColor actual, QColor expected, int tolerance) {
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

QString Describe(QColor c) {
    return c.name();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsSitWhereTheFormPutsThem_data();
    void controlsSitWhereTheFormPutsThem();
    void windowHasItsCaptionAndCannotBeResized();
    void controlsAreDrawnInTheirColours_data();
    void controlsAreDrawnInTheirColours();
    void optionButtonsFormOneGroupWithOption2Selected();
    void clickEmptiesTheTextBox_data();
    void clickEmptiesTheTextBox();
    void busyLocksOnlyTheActionButtonsAndShowsThePanel();
    void idleFreesTheActionButtonsAndHidesThePanel();
    void loginButtonShowsTheLoginWindowEvenWhileBusy();
    void companionButtonOpensTheConfiguredPage();
    void exitButtonClosesTheWindowForGood();

private:
    QWidget* control(const QString& name) const;
    QImage snapshot() const;
    QColor pixelOf(const QWidget* control, QPoint at) const;

    std::unique_ptr<Session> session;
    std::unique_ptr<MainWindow> window;
    config::Values savedConfig;
    OpenedUrls opened;
};

void TestMainWindow::init() {
    opened.urls.clear();
    savedConfig = config::Active();
    session = std::make_unique<Session>();
    window = std::make_unique<MainWindow>(*session);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestMainWindow::cleanup() {
    window.reset();
    session.reset();
    opened.release();
    config::Active() = savedConfig;
}

QWidget* TestMainWindow::control(const QString& name) const {
    return window->findChild<QWidget*>(name);
}

QImage TestMainWindow::snapshot() const {
    return window->grab().toImage();
}

QColor TestMainWindow::pixelOf(const QWidget* control, QPoint at) const {
    return snapshot().pixelColor(control->mapTo(window.get(), at));
}

void TestMainWindow::controlsSitWhereTheFormPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    auto row = [](const char* name, const char* kind, const char* inside, QRect place,
                  const QString& text, bool shown = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind)
                            << QString::fromLatin1(inside) << place << text << shown;
    };
    row("Frame3", "QFrame", "Form1", FromTwips(120, 120, 8775, 2775), QString());
    row("Text2", "QLineEdit", "Frame3", FromTwips(120, 240, 5295, 375),
        QStringLiteral("输入淘宝商品网址"));
    row("Command7", "QPushButton", "Frame3", FromTwips(5640, 240, 975, 375),
        QStringLiteral("查询类目"));
    row("Command2", "QPushButton", "Frame3", FromTwips(6960, 240, 1335, 375),
        QStringLiteral("导入网址查询"));
    row("Frame1", "QFrame", "Frame3", FromTwips(120, 720, 8535, 1935), QString());
    row("Label2", "QLabel", "Frame1", FromTwips(240, 240, 8055, 615), QStringLiteral("商品名称："));
    row("Label3", "QLabel", "Frame1", FromTwips(240, 960, 8055, 615), QStringLiteral("商品类目："));
    row("Frame5", "QFrame", "Frame1", FromTwips(1440, 480, 5655, 1095), QString(), false);
    row("Label4", "QLabel", "Frame5", FromTwips(360, 360, 4215, 375),
        QStringLiteral("正在查询。。。"), false);
    row("Frame4", "QFrame", "Form1", FromTwips(120, 3000, 8775, 735), QString());
    row("Text1", "QLineEdit", "Frame4", FromTwips(240, 240, 2175, 375),
        QStringLiteral("输入查询有误的网址"));
    row("Option1", "QRadioButton", "Frame4", FromTwips(2520, 240, 1215, 375),
        QStringLiteral("没有类目"));
    row("Option2", "QRadioButton", "Frame4", FromTwips(3840, 240, 1095, 375),
        QStringLiteral("类目有误"));
    row("Command8", "QPushButton", "Frame4", FromTwips(5040, 240, 1575, 375),
        QStringLiteral("提交错误类目"));
    row("Label1", "QLabel", "Frame4", FromTwips(6840, 240, 1455, 375),
        QStringLiteral("不输网址即为提交当前查询的网址"));
    row("Frame2", "QFrame", "Form1", FromTwips(9000, 120, 2535, 3615), QString());
    row("Command4", "QPushButton", "Frame2", FromTwips(240, 240, 1935, 495),
        QStringLiteral("登录淘宝"));
    row("Command3", "QPushButton", "Frame2", FromTwips(240, 1120, 1935, 495),
        QStringLiteral("derezura"));
    row("Command6", "QPushButton", "Frame2", FromTwips(240, 2880, 1935, 495),
        QStringLiteral("退出软件"));
    row("WebBrowser1", "QWidget", "Form1", FromTwips(2640, 3120, 975, 495), QString());
}

void TestMainWindow::controlsSitWhereTheFormPutsThem() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, inside);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    QWidget* c = control(name);
    QVERIFY2(c, qPrintable(name));
    QCOMPARE(QString::fromLatin1(c->metaObject()->className()), kind);
    QCOMPARE(c->parentWidget()->objectName(), inside);
    QCOMPARE(c->geometry(), place);
    QCOMPARE(TextOf(c), text);
    QCOMPARE(c->isVisible(), shown);
    QVERIFY(c->isEnabled());
}

void TestMainWindow::windowHasItsCaptionAndCannotBeResized() {
    QCOMPARE(window->objectName(), QStringLiteral("Form1"));
    QCOMPARE(window->windowTitle(), QStringLiteral("栎目查询淘宝商品类目"));
    QCOMPARE(window->size(), QSize(775, 255));
    window->resize(900, 400);
    QCOMPARE(window->size(), QSize(775, 255));
    QCOMPARE(window->minimumSize(), QSize(775, 255));
    QCOMPARE(window->maximumSize(), QSize(775, 255));
}

void TestMainWindow::controlsAreDrawnInTheirColours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("textColour"); // invalid: not checked
    const QColor tint(0xFF, 0xE0, 0xC0);
    const QColor action(0xFF, 0xC0, 0x80);
    const QColor side(0xFF, 0xC0, 0xC0);
    const QColor none;
    for (const char* frame : {"Frame3", "Frame1", "Frame4", "Frame2"})
        QTest::newRow(frame) << QString::fromLatin1(frame) << tint << none;
    QTest::newRow("Label2") << QStringLiteral("Label2") << tint << QColor(0x00, 0x00, 0xC0);
    QTest::newRow("Label3") << QStringLiteral("Label3") << tint << QColor(0x00, 0x00, 0xC0);
    QTest::newRow("Label1") << QStringLiteral("Label1") << tint << QColor(0x00, 0x00, 0xFF);
    QTest::newRow("Option1") << QStringLiteral("Option1") << tint << none;
    QTest::newRow("Option2") << QStringLiteral("Option2") << tint << none;
    for (const char* button : {"Command7", "Command2", "Command8"})
        QTest::newRow(button) << QString::fromLatin1(button) << action << none;
    for (const char* button : {"Command4", "Command3", "Command6"})
        QTest::newRow(button) << QString::fromLatin1(button) << side << none;
    QTest::newRow("Frame5 keeps the plain colour")
        << QStringLiteral("Frame5") << QApplication::palette().color(QPalette::Window) << none;
}

void TestMainWindow::controlsAreDrawnInTheirColours() {
    QFETCH(QString, name);
    QFETCH(QColor, back);
    QFETCH(QColor, textColour);
    if (name == QStringLiteral("Frame5"))
        window->SetBusy(QStringLiteral("正在查询......"));
    QWidget* c = control(name);
    const QImage image = snapshot();
    const QRect area(c->mapTo(window.get(), QPoint(0, 0)), c->size());

    // Text sits at the left or in the middle; the far corner shows the fill.
    const QColor corner = image.pixelColor(area.bottomRight() - QPoint(4, 4));
    QVERIFY2(Near(corner, back, 2), qPrintable(Describe(corner)));

    if (textColour.isValid()) {
        // The darkest pixel of the label is its text at full cover.
        QColor darkest = back;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (p.red() < darkest.red())
                    darkest = p;
            }
        }
        QVERIFY2(Near(darkest, textColour, 48), qPrintable(Describe(darkest)));
    }
}

void TestMainWindow::optionButtonsFormOneGroupWithOption2Selected() {
    auto option1 = qobject_cast<QAbstractButton*>(control(QStringLiteral("Option1")));
    auto option2 = qobject_cast<QAbstractButton*>(control(QStringLiteral("Option2")));
    QVERIFY(!option1->isChecked());
    QVERIFY(option2->isChecked());

    // Clicked through the window, as the user does: the browser slot overlapping Option1
    // must not take the click.
    const QPoint at = option1->mapTo(window.get(), QPoint(8, option1->height() / 2));
    QCOMPARE(window->childAt(at), option1);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(option1->isChecked());
    QVERIFY(!option2->isChecked());

    QTest::mouseClick(option2, Qt::LeftButton);
    QVERIFY(!option1->isChecked());
    QVERIFY(option2->isChecked());
}

void TestMainWindow::clickEmptiesTheTextBox_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::newRow("Text2 holding its hint") << QStringLiteral("Text2") << QString();
    QTest::newRow("Text2 after typing an address")
        << QStringLiteral("Text2") << QStringLiteral("https://item.taobao.com/item.htm?id=1");
    QTest::newRow("Text1 holding its hint") << QStringLiteral("Text1") << QString();
    QTest::newRow("Text1 after typing an address")
        << QStringLiteral("Text1") << QStringLiteral("https://detail.tmall.com/item.htm?id=2");
}

void TestMainWindow::clickEmptiesTheTextBox() {
    QFETCH(QString, name);
    QFETCH(QString, typed);
    auto box = qobject_cast<QLineEdit*>(control(name));
    QVERIFY(!box->text().isEmpty());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    if (!typed.isEmpty()) {
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), typed);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        QCOMPARE(box->text(), QString());
    }
}

void TestMainWindow::busyLocksOnlyTheActionButtonsAndShowsThePanel() {
    window->SetBusy(QStringLiteral("正在提交......"));
    auto& ui = window->controls();
    QVERIFY(!ui.Command7->isEnabled());
    QVERIFY(!ui.Command2->isEnabled());
    QVERIFY(!ui.Command8->isEnabled());
    for (QWidget* free : std::initializer_list<QWidget*>{
             ui.Command4, ui.Command3, ui.Command6, ui.Text2, ui.Text1, ui.Option1, ui.Option2})
        QVERIFY2(free->isEnabled(), qPrintable(free->objectName()));
    QVERIFY(ui.Frame5->isVisible());
    QVERIFY(ui.Label4->isVisible());
    QCOMPARE(ui.Label4->text(), QStringLiteral("正在提交......"));

    // The panel lies over the title line, not under it.
    const QPoint middle = ui.Frame5->mapTo(window.get(), QPoint(6, 6));
    QCOMPARE(window->childAt(middle), ui.Frame5);

    window->SetBusy(QStringLiteral("正在查询......"));
    QCOMPARE(ui.Label4->text(), QStringLiteral("正在查询......"));
}

void TestMainWindow::idleFreesTheActionButtonsAndHidesThePanel() {
    auto& ui = window->controls();
    window->SetBusy(QStringLiteral("正在查询......"));
    window->SetIdle();
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(ui.Command8->isEnabled());
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(!ui.Label4->isVisible());
    // Idle twice in a row is still idle.
    window->SetIdle();
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(!ui.Frame5->isVisible());
}

void TestMainWindow::loginButtonShowsTheLoginWindowEvenWhileBusy() {
    auto& ui = window->controls();
    QTest::mouseClick(ui.Command4, Qt::LeftButton); // no login window installed: nothing

    int shown = 0;
    session->showLoginWindow = [&shown] { ++shown; };
    QTest::mouseClick(ui.Command4, Qt::LeftButton);
    QCOMPARE(shown, 1);
    window->SetBusy(QStringLiteral("正在查询......"));
    QTest::mouseClick(ui.Command4, Qt::LeftButton);
    QCOMPARE(shown, 2);
}

void TestMainWindow::companionButtonOpensTheConfiguredPage() {
    opened.handle({QStringLiteral("http"), QStringLiteral("https")});
    config::Active().CompanionSoftwarePage = QStringLiteral("http://127.0.0.1:1/companion.html");
    QTest::mouseClick(window->controls().Command3, Qt::LeftButton);
    QCOMPARE(opened.urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:1/companion.html"))});
    QVERIFY(window->isVisible());
}

void TestMainWindow::exitButtonClosesTheWindowForGood() {
    // Pressed from inside the program's main loop, which must end once the window is gone.
    QPointer<MainWindow> alive(window.get());
    QTimer::singleShot(0, window.get(),
                       [this] { QTest::mouseClick(window->controls().Command6, Qt::LeftButton); });
    QTimer stuck; // the loop went on without the window
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    stuck.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(alive); // main() owns the window: closing deletes nothing under an operation
    QVERIFY(!window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
