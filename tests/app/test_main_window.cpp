#include "app/main_window.h"
#include "base/session.h"
#include "limu/config.h"
#include "tests/support/context_menu.h"
#include "tests/support/message_recorder.h"
#include "tests/support/opened_urls.h"
#include "tests/support/scoped_config.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>

using namespace limu;
using limu::test::ChooseFromContextMenu;
using limu::test::MessageRecorder;
using limu::test::OpenedUrls;

namespace {

// The form is laid out in twips, 15 to the pixel.
QRect FromTwips(int left, int top, int width, int height) {
    // Dividing by 15.0 keeps the fraction for qRound. In the table below only the top of Command3
    // needs it: 1120 / 15 = 74.67, which becomes 75; an integer division would give 74.
    auto px = [](int twips) { return qRound(twips / 15.0); };
    // Position and size are rounded separately, so a right or bottom edge follows from the rounded
    // parts and not from the twips of the edge itself.
    return QRect(px(left), px(top), px(width), px(height));
}

// Tries the three kinds of control that carry a text; push and radio buttons both match
// QAbstractButton. Anything else, such as a frame, gives a null QString, which compares equal to
// the empty text in its table row.
QString TextOf(const QWidget* control) {
    if (auto edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto label = qobject_cast<const QLabel*>(control))
        return label->text();
    return QString();
}

// Compares channel by channel with the tolerance included, so with 2 a red of 253 still matches
// 255. Alpha is ignored.
bool Near(QColor actual, QColor expected, int tolerance) {
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// Gives the #rrggbb form for failure messages, for example #ffe0c0 for the tint of the frames.
QString Describe(QColor c) {
    return c.name();
}

// Returns a readable placeholder when there is no interface, so that a comparison fails with that
// text and no null pointer is followed.
QString AccessibleText(QWidget* control, QAccessible::Text kind) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(kind) : QStringLiteral("(no accessible interface)");
}

const QString NotFound = QStringLiteral("没找到该商品类目，可以通过“derezura”查询。");

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init and cleanup around each test function and, for table-driven ones, around
    // each row, so no row sees the window state another row left behind.
    void init();
    void cleanup();

    void controlsSitWhereTheFormPutsThem_data();
    void controlsSitWhereTheFormPutsThem();
    void windowHasItsCaptionAndCannotBeResized();
    void controlsAreDrawnInTheirColours_data();
    void controlsAreDrawnInTheirColours();
    void resultLinesCopyTheirValueOrTheWholeLine_data();
    void resultLinesCopyTheirValueOrTheWholeLine();
    void resultLinesAreSelectableByMouseAndKeyboard();
    void tabFollowsTheLayout();
    void enterInABoxIsAClickOnItsButton_data();
    void enterInABoxIsAClickOnItsButton();
    void everyControlHasAnAccessibleName_data();
    void everyControlHasAnAccessibleName();
    void busyPanelIsReadAsItsText();
    void aboutShowsTheVersionOfThisBuild();
    void optionButtonsFormOneGroupWithOption2Selected();
    void clickEmptiesTheTextBox_data();
    void clickEmptiesTheTextBox();
    void busyLocksOnlyTheActionButtonsAndShowsThePanel();
    void idleFreesTheActionButtonsAndHidesThePanel();
    void loginButtonShowsTheLoginWindowEvenWhileBusy();
    void companionButtonOpensTheConfiguredPage();
    void exitButtonClosesTheWindowForGood();

private:
    // Finds a descendant of the window by object name and returns null when there is none. The
    // window itself is not its own descendant, so "Form1" can't be looked up this way.
    QWidget* control(const QString& name) const;
    QImage snapshot() const;
    QColor pixelOf(const QWidget* control, QPoint at) const;

    std::unique_ptr<Session> session_;
    std::unique_ptr<MainWindow> window_;
    test::ScopedConfig savedConfig_;
    OpenedUrls opened_;
    MessageRecorder messages_;
};

void TestMainWindow::init() {
    opened_.urls.clear();
    session_ = std::make_unique<Session>();
    window_ = std::make_unique<MainWindow>(*session_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    messages_.start();
}

void TestMainWindow::cleanup() {
    messages_.stop();
    window_.reset();
    session_.reset();
    opened_.release();
    savedConfig_.restore();
}

QWidget* TestMainWindow::control(const QString& name) const {
    return window_->findChild<QWidget*>(name);
}

QImage TestMainWindow::snapshot() const {
    return window_->grab().toImage();
}

QColor TestMainWindow::pixelOf(const QWidget* control, QPoint at) const {
    return snapshot().pixelColor(control->mapTo(window_.get(), at));
}

// Each row names a control, its exact class, its parent, its place relative to that parent, its
// starting text and whether it can be seen. The text is compared literally, so a changed caption
// must be changed here too.
void TestMainWindow::controlsSitWhereTheFormPutsThem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    // The control's name doubles as the row's tag, so a failure names the control. Rows say false
    // for shown only where the control starts hidden.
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
    // In pixels this is x 96, y 32, 377 by 73, inside Frame1. It spans y 32 to 104 and so overlaps
    // both Label2 (y 16 to 56) and Label3 (y 64 to 104), which is why it starts hidden and why its
    // stacking order is tested separately.
    row("Frame5", "QFrame", "Frame1", FromTwips(1440, 480, 5655, 1095), QString(), false);
    // isVisible() is false for a child of a hidden parent, so this row holds as long as Frame5 is
    // hidden.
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
    // Here the rounding shows: the top edge is expected at pixel 75.
    row("Command3", "QPushButton", "Frame2", FromTwips(240, 1120, 1935, 495),
        QStringLiteral("derezura"));
    row("Command6", "QPushButton", "Frame2", FromTwips(240, 2880, 1935, 495),
        QStringLiteral("退出软件"));
    // The slot covers x 176 to 240 and y 208 to 240 of the window. Option1, at 168, 16 inside
    // Frame4, starts at 176, 216 in the window, so the two overlap.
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
    // Ends the row with the name of the missing control before the pointer is used.
    QVERIFY2(c, qPrintable(name));
    // The class name comes from the meta-object and must match exactly: a subclass with its own
    // Q_OBJECT fails here even though a qobject_cast to the base would succeed.
    QCOMPARE(QString::fromLatin1(c->metaObject()->className()), kind);
    QCOMPARE(c->parentWidget()->objectName(), inside);
    QCOMPARE(c->geometry(), place);
    QCOMPARE(TextOf(c), text);
    QCOMPARE(c->isVisible(), shown);
    // Holds for the hidden controls as well, since enabled and visible are independent states.
    QVERIFY(c->isEnabled());
}

void TestMainWindow::windowHasItsCaptionAndCannotBeResized() {
    QCOMPARE(window_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("栎目查询淘宝商品类目"));
    QCOMPARE(window_->size(), QSize(775, 255));
    window_->resize(900, 400);
    QCOMPARE(window_->size(), QSize(775, 255));
    QCOMPARE(window_->minimumSize(), QSize(775, 255));
    QCOMPARE(window_->maximumSize(), QSize(775, 255));
}

void TestMainWindow::controlsAreDrawnInTheirColours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("textColour"); // invalid: not checked
    QTest::addColumn<bool>("focused");      // the keyboard's focus in the control
    const QColor tint(0xFF, 0xE0, 0xC0);
    const QColor action(0xFF, 0xC0, 0x80);
    const QColor side(0xFF, 0xC0, 0xC0);
    // A default QColor is invalid, which the test takes as "don't scan for text". A valid black
    // would instead be looked for in the pixels.
    const QColor none;
    for (const char* frame : {"Frame3", "Frame1", "Frame4", "Frame2"})
        QTest::newRow(frame) << QString::fromLatin1(frame) << tint << none << false;
    const QColor resultText(0x00, 0x00, 0xC0);
    QTest::newRow("Label2") << QStringLiteral("Label2") << tint << resultText << false;
    QTest::newRow("Label3") << QStringLiteral("Label3") << tint << resultText << false;
    // Selectable, the result lines take the focus; they look the same with it.
    QTest::newRow("Label2 focused") << QStringLiteral("Label2") << tint << resultText << true;
    QTest::newRow("Label3 focused") << QStringLiteral("Label3") << tint << resultText << true;
    QTest::newRow("Label1") << QStringLiteral("Label1") << tint << QColor(0x00, 0x00, 0xFF)
                            << false;
    QTest::newRow("Option1") << QStringLiteral("Option1") << tint << none << false;
    QTest::newRow("Option2") << QStringLiteral("Option2") << tint << none << false;
    for (const char* button : {"Command7", "Command2", "Command8"})
        QTest::newRow(button) << QString::fromLatin1(button) << action << none << false;
    for (const char* button : {"Command4", "Command3", "Command6"})
        QTest::newRow(button) << QString::fromLatin1(button) << side << none << false;
    // The expected fill is taken from the application palette and not written as numbers, so the
    // row follows the style the test runs under.
    QTest::newRow("Frame5 keeps the plain colour")
        << QStringLiteral("Frame5") << QApplication::palette().color(QPalette::Window) << none
        << false;
}

void TestMainWindow::controlsAreDrawnInTheirColours() {
    QFETCH(QString, name);
    QFETCH(QColor, back);
    QFETCH(QColor, textColour);
    QFETCH(bool, focused);
    if (name == QStringLiteral("Frame5"))
        window_->SetBusy(QStringLiteral("正在查询......"));
    QWidget* c = control(name);
    if (focused) {
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        c->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), c);
    }
    const QImage image = snapshot();
    const QRect area(c->mapTo(window_.get(), QPoint(0, 0)), c->size());

    // Text sits at the left or in the middle; the far corner shows the fill.
    const QColor corner = image.pixelColor(area.bottomRight() - QPoint(4, 4));
    QVERIFY2(Near(corner, back, 2), qPrintable(Describe(corner)));

    if (textColour.isValid()) {
        // The darkest pixel of the label is its text at full cover. A focused line shows its
        // text cursor, drawn as the inverse of the fill, which is left out.
        const QColor caret(255 - back.red(), 255 - back.green(), 255 - back.blue());
        QColor darkest = back;
        bool caretSeen = false;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor p = image.pixelColor(x, y);
                if (Near(p, caret, 2))
                    caretSeen = true;
                else if (p.red() < darkest.red())
                    darkest = p;
            }
        }
        QCOMPARE(caretSeen, focused);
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
    const QPoint at = option1->mapTo(window_.get(), QPoint(8, option1->height() / 2));
    QCOMPARE(window_->childAt(at), option1);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(option1->isChecked());
    QVERIFY(!option2->isChecked());

    QTest::mouseClick(option2, Qt::LeftButton);
    QVERIFY(!option1->isChecked());
    QVERIFY(option2->isChecked());
}

// An empty typed value means the box is clicked once, while it still holds its hint. The other
// rows type an address afterwards and click again, so that text entered by the user is covered as
// well.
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
    // Without a text to begin with, the empty box after the click would prove nothing.
    QVERIFY(!box->text().isEmpty());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->text(), QString());
    if (!typed.isEmpty()) {
        // The first click has emptied the box, so the typed address must be its whole content and
        // not follow the hint.
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), typed);
        // The second click falls on a box that already has the focus, so emptying must depend on
        // the click and not on gaining the focus.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
        QCOMPARE(box->text(), QString());
    }
}

void TestMainWindow::busyLocksOnlyTheActionButtonsAndShowsThePanel() {
    window_->SetBusy(QStringLiteral("正在提交......"));
    auto& ui = window_->controls();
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
    const QPoint middle = ui.Frame5->mapTo(window_.get(), QPoint(6, 6));
    QCOMPARE(window_->childAt(middle), ui.Frame5);

    window_->SetBusy(QStringLiteral("正在查询......"));
    QCOMPARE(ui.Label4->text(), QStringLiteral("正在查询......"));
}

void TestMainWindow::idleFreesTheActionButtonsAndHidesThePanel() {
    auto& ui = window_->controls();
    window_->SetBusy(QStringLiteral("正在查询......"));
    window_->SetIdle();
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(ui.Command8->isEnabled());
    QVERIFY(!ui.Frame5->isVisible());
    QVERIFY(!ui.Label4->isVisible());
    // Idle twice in a row is still idle.
    window_->SetIdle();
    QVERIFY(ui.Command7->isEnabled());
    QVERIFY(!ui.Frame5->isVisible());
}

void TestMainWindow::loginButtonShowsTheLoginWindowEvenWhileBusy() {
    auto& ui = window_->controls();
    QTest::mouseClick(ui.Command4, Qt::LeftButton); // no login window installed: nothing

    int shown = 0;
    session_->showLoginWindow = [&shown] {
        ++shown;
        return true;
    };
    QTest::mouseClick(ui.Command4, Qt::LeftButton);
    QCOMPARE(shown, 1);
    window_->SetBusy(QStringLiteral("正在查询......"));
    QTest::mouseClick(ui.Command4, Qt::LeftButton);
    QCOMPARE(shown, 2);
}

void TestMainWindow::companionButtonOpensTheConfiguredPage() {
    opened_.handle({QStringLiteral("http"), QStringLiteral("https")});
    config::Active().CompanionSoftwarePage = QStringLiteral("http://127.0.0.1:1/companion.html");
    QTest::mouseClick(window_->controls().Command3, Qt::LeftButton);
    QCOMPARE(opened_.urls, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:1/companion.html"))});
    QVERIFY(window_->isVisible());
}

void TestMainWindow::exitButtonClosesTheWindowForGood() {
    // Pressed from inside the program's main loop, which must end once the window is gone.
    QPointer<MainWindow> alive(window_.get());
    QTimer::singleShot(0, window_.get(),
                       [this] { QTest::mouseClick(window_->controls().Command6, Qt::LeftButton); });
    QTimer stuck; // the loop went on without the window
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    stuck.start(10000);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(alive); // main() owns the window: closing deletes nothing under an operation
    QVERIFY(!window_->isVisible());
}

void TestMainWindow::resultLinesCopyTheirValueOrTheWholeLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("title") << QStringLiteral("Label2") << QStringLiteral("商品名称：碎花连衣裙")
                           << QStringLiteral("碎花连衣裙");
    QTest::newRow("no title") << QStringLiteral("Label2") << QStringLiteral("商品名称：")
                              << QString();
    QTest::newRow("path") << QStringLiteral("Label3")
                          << QStringLiteral("商品类目：女装/女士精品==>连衣裙")
                          << QStringLiteral("女装/女士精品==>连衣裙");
    QTest::newRow("not-found text, a value of its own")
        << QStringLiteral("Label3") << NotFound << NotFound;
}

void TestMainWindow::resultLinesCopyTheirValueOrTheWholeLine() {
    QFETCH(QString, name);
    QFETCH(QString, line);
    QFETCH(QString, value);
    auto* label = qobject_cast<QLabel*>(control(name));
    label->setText(line);
    const QPoint at(label->width() / 2, 8);

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QStringList entries{QStringLiteral("复制"), QStringLiteral("复制全部")};
    if (label == window_->controls().Label3)
        entries.append(QStringLiteral("查找类目")); // with the line's title
    QCOMPARE(ChooseFromContextMenu(label, at, QStringLiteral("复制")), entries);
    QCOMPARE(QApplication::clipboard()->text(), value);
    ChooseFromContextMenu(label, at, QStringLiteral("复制全部"));
    QCOMPARE(QApplication::clipboard()->text(), line);
    QCOMPARE(label->text(), line);
    QVERIFY(messages_.texts.isEmpty());
}

void TestMainWindow::resultLinesAreSelectableByMouseAndKeyboard() {
    auto& ui = window_->controls();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    const QString line = QStringLiteral("商品类目：女装==>连衣裙");
    ui.Label3->setText(line);

    // Dragged across with the mouse, then copied with the keys.
    QWindow* handle = window_->windowHandle();
    const QPoint from = ui.Label3->mapTo(window_.get(), QPoint(0, 8));
    const QPoint to = ui.Label3->mapTo(window_.get(), QPoint(ui.Label3->width() - 2, 8));
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, (from + to) / 2);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
    QCOMPARE(ui.Label3->selectedText(), line);
    QApplication::clipboard()->clear();
    QTest::keyClick(ui.Label3, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), line);

    // Reached with Tab and selected with the keys alone.
    ui.Label2->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.Label2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.Label3);
    QTest::keyClick(ui.Label3, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(ui.Label3, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(ui.Label3->selectedText(), QStringLiteral("商品类目："));
    QTest::keyClick(ui.Label3, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.Label3, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), line);
    QCOMPARE(ui.Label3->text(), line);
}

void TestMainWindow::tabFollowsTheLayout() {
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto& ui = window_->controls();
    ui.Text2->setFocus(Qt::TabFocusReason);
    // Down the query area, the report area, then the side buttons, and round again. The two
    // options are one stop, as an exclusive group is; the arrow keys move between them.
    QStringList visited;
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{QStringLiteral("Command7"), QStringLiteral("Command2"),
                                   QStringLiteral("Label2"), QStringLiteral("Label3"),
                                   QStringLiteral("Text1"), QStringLiteral("Option1"),
                                   QStringLiteral("Command8"), QStringLiteral("Command4"),
                                   QStringLiteral("Command3"), QStringLiteral("Command6"),
                                   QStringLiteral("Text2")}));
    // The hint texts are still there: moving through the boxes empties nothing.
    QCOMPARE(ui.Text2->text(), QStringLiteral("输入淘宝商品网址"));
    QCOMPARE(ui.Text1->text(), QStringLiteral("输入查询有误的网址"));
}

// The message tells which button answered, as the two checks use different texts. While busy the
// buttons are locked, so Enter in a box must be as silent as a click on them.
void TestMainWindow::enterInABoxIsAClickOnItsButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QString>("message"); // empty: none
    // Both boxes keep their hint texts, so each button's own check answers.
    QTest::newRow("Text2: the query's check")
        << QStringLiteral("Text2") << false << QStringLiteral("输入的商品网址有误，请检查！");
    QTest::newRow("Text1: the report's check")
        << QStringLiteral("Text1") << false << QStringLiteral("输入的商品网址！");
    QTest::newRow("Text2 while busy: nothing") << QStringLiteral("Text2") << true << QString();
    QTest::newRow("Text1 while busy: nothing") << QStringLiteral("Text1") << true << QString();
}

void TestMainWindow::enterInABoxIsAClickOnItsButton() {
    QFETCH(QString, name);
    QFETCH(bool, busy);
    QFETCH(QString, message);
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    if (busy)
        window_->SetBusy(QStringLiteral("正在查询......"));
    auto* box = qobject_cast<QLineEdit*>(control(name));
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);

    const QStringList twice = message.isEmpty() ? QStringList() : QStringList(2, message);
    QCOMPARE(messages_.texts, twice);
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(window_->controls().Frame5->isVisible(), busy);
}

void TestMainWindow::everyControlHasAnAccessibleName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<int>("role");
    // The role is stored as an int so that the table column needs no registered type; the test
    // converts the actual role the same way.
    auto row = [](const char* name, const QString& spoken, QAccessible::Role role) {
        QTest::newRow(name) << QString::fromLatin1(name) << spoken << int(role);
    };
    row("Form1", QStringLiteral("栎目查询淘宝商品类目"), QAccessible::Client);
    // The spoken name of a box says what belongs in it and differs from the hint text, which
    // vanishes with the first click.
    row("Text2", QStringLiteral("商品网址"), QAccessible::EditableText);
    row("Command7", QStringLiteral("查询类目"), QAccessible::Button);
    row("Command2", QStringLiteral("导入网址查询"), QAccessible::Button);
    // The result lines and the busy text are read as what they show.
    row("Label2", QStringLiteral("商品名称："), QAccessible::StaticText);
    row("Label3", QStringLiteral("商品类目："), QAccessible::StaticText);
    row("Label4", QStringLiteral("正在查询。。。"), QAccessible::StaticText);
    // This control and BatchStop have no row in the layout table, so here they are checked for
    // being present, for their names and for their roles.
    row("BatchProgress", QStringLiteral("查询进度"), QAccessible::ProgressBar);
    row("BatchStop", QStringLiteral("停止查询"), QAccessible::Button);
    row("Text1", QStringLiteral("查询有误的商品网址"), QAccessible::EditableText);
    row("Option1", QStringLiteral("没有类目"), QAccessible::RadioButton);
    row("Option2", QStringLiteral("类目有误"), QAccessible::RadioButton);
    row("Command8", QStringLiteral("提交错误类目"), QAccessible::Button);
    row("Label1", QStringLiteral("不输网址即为提交当前查询的网址"), QAccessible::StaticText);
    row("Command4", QStringLiteral("登录淘宝"), QAccessible::Button);
    row("Command3", QStringLiteral("derezura"), QAccessible::Button);
    row("Command6", QStringLiteral("退出软件"), QAccessible::Button);
}

void TestMainWindow::everyControlHasAnAccessibleName() {
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    QFETCH(int, role);
    QWidget* c = name == QStringLiteral("Form1") ? window_.get() : control(name);
    QVERIFY2(c, qPrintable(name));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c);
    QVERIFY(face && face->isValid());
    QCOMPARE(face->text(QAccessible::Name), spoken);
    QCOMPARE(int(face->role()), role);
}

void TestMainWindow::busyPanelIsReadAsItsText() {
    auto& ui = window_->controls();
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(ui.Frame5);
    QVERIFY(panel->state().invisible);
    window_->SetBusy(QStringLiteral("正在提交......"));
    QVERIFY(!panel->state().invisible);
    QCOMPARE(AccessibleText(ui.Label4, QAccessible::Name), QStringLiteral("正在提交......"));

    // The reason for a line without a path reaches a screen reader with the line.
    ui.Label3->setText(NotFound);
    ui.Label3->setToolTip(QStringLiteral("类目表里没有"));
    QCOMPARE(AccessibleText(ui.Label3, QAccessible::Description), QStringLiteral("类目表里没有"));
}

void TestMainWindow::aboutShowsTheVersionOfThisBuild() {
    auto& ui = window_->controls();
    // An empty spot of the side frame, between its buttons.
    const QPoint between(ui.Frame2->width() / 2,
                         (ui.Command3->geometry().bottom() + ui.Command6->geometry().top()) / 2);
    QCOMPARE(window_->childAt(ui.Frame2->mapTo(window_.get(), between)), ui.Frame2);
    QCOMPARE(ChooseFromContextMenu(ui.Frame2, between, QStringLiteral("关于栎目")),
             (QStringList{QStringLiteral("查找类目"), QStringLiteral("关于栎目")}));
    QCOMPARE(messages_.texts.size(), 1);
    QVERIFY2(messages_.texts[0].contains(QStringLiteral(LIMU_PROJECT_VERSION)),
             qPrintable(messages_.texts[0]));
    QVERIFY(!messages_.withCancel[0]);
    QCOMPARE(QString(config::ProgramVersion), QStringLiteral(LIMU_PROJECT_VERSION));
    QCOMPARE(window_->windowTitle(), QStringLiteral("栎目查询淘宝商品类目"));
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
