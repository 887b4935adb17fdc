// Qt's own texts in the program's language: the buttons of the message boxes, the labels and
// buttons of the file dialogs (Qt's own, as the tests use them) and the edit boxes' context
// menu read in simplified Chinese, from the translation built into the program.
#include "app/main_window.h"
#include "app/qt_translation.h"
#include "base/message_box.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

QStringList ButtonTexts(const QList<QAbstractButton*>& buttons) {
    QStringList texts;
    for (const QAbstractButton* button : buttons)
        texts.append(button->text());
    return texts;
}

// Reads the buttons of the next modal message box once it shows, then closes it.
void ReadNextMessageBox(QObject* owner, QStringList* buttons) {
    auto* timer = new QTimer(owner);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, buttons] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->deleteLater();
        *buttons = ButtonTexts(box->buttons());
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    timer->start();
}

struct DialogTexts {
    QStringList labels;   // look in, file name, file type
    QStringList buttons;  // accept, cancel
    QStringList toolTips; // back, forward, parent folder, new folder, list, details
};

// Reads the next modal file dialog's texts once it shows, then cancels it.
void ReadNextFileDialog(QObject* owner, DialogTexts* texts) {
    OnNextFileDialog(owner, [texts](QFileDialog* dialog) {
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            texts->labels.append(dialog->findChild<QLabel*>(QLatin1String(name))->text());
        texts->buttons = ButtonTexts(
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons());
        for (const char* name : {"backButton", "forwardButton", "toParentButton", "newFolderButton",
                                 "listModeButton", "detailModeButton"})
            texts->toolTips.append(dialog->findChild<QToolButton*>(QLatin1String(name))->toolTip());
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
}

const QStringList DialogLabels = {QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                  QStringLiteral("文件类型：")};
const QStringList DialogToolTips = {QStringLiteral("后退"),     QStringLiteral("前进"),
                                    QStringLiteral("父目录"),   QStringLiteral("新建文件夹"),
                                    QStringLiteral("列表视图"), QStringLiteral("详情视图")};

} // namespace

class TestQtTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void importDialog();
    void saveDialog();
    void addressBoxContextMenu();
};

void TestQtTexts::initTestCase() {
    // As the program's start does it.
    InstallQtTranslation(*QCoreApplication::instance());
}

void TestQtTexts::messageBoxButtons_data() {
    QTest::addColumn<std::function<void()>>("show");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("the program's message")
        << std::function<void()>([] { ShowMessage(nullptr, QStringLiteral("查询完成")); })
        << QStringList{QStringLiteral("确定")};
    QTest::newRow("the program's question")
        << std::function<void()>([] { AskOkCancel(nullptr, QStringLiteral("继续吗？")); })
        << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    QTest::newRow("Yes and No") << std::function<void()>([] {
        QMessageBox::question(nullptr, QStringLiteral("栎目"), QStringLiteral("继续吗？"));
    }) << QStringList{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")};
}

void TestQtTexts::messageBoxButtons() {
    QFETCH(std::function<void()>, show);
    QFETCH(QStringList, buttons);
    QObject owner;
    QStringList shown;
    ReadNextMessageBox(&owner, &shown);
    show();
    QCOMPARE(shown, buttons);
}

// "导入网址查询"'s open dialog.
void TestQtTexts::importDialog() {
    Session session;
    MainWindow window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DialogTexts texts;
    ReadNextFileDialog(&window, &texts);
    window.controls().Command2->click();
    QCOMPARE(texts.labels, DialogLabels);
    QCOMPARE(texts.buttons, (QStringList{QStringLiteral("打开(&O)"), QStringLiteral("取消")}));
    QCOMPARE(texts.toolTips, DialogToolTips);
}

// The results table's save dialog (Ctrl+S).
void TestQtTexts::saveDialog() {
    ResultsWindow window(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DialogTexts texts;
    ReadNextFileDialog(&window, &texts);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(texts.labels, DialogLabels);
    QCOMPARE(texts.buttons, (QStringList{QStringLiteral("保存(&S)"), QStringLiteral("取消")}));
    QCOMPARE(texts.toolTips, DialogToolTips);
}

void TestQtTexts::addressBoxContextMenu() {
    Session session;
    MainWindow window(session);
    const std::unique_ptr<QMenu> menu(window.controls().Text2->createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text().section(QLatin1Char('\t'), 0, 0));
    QCOMPARE(texts, (QStringList{QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"),
                                 QStringLiteral("剪切(&T)"), QStringLiteral("复制(&C)"),
                                 QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                                 QStringLiteral("全选")}));
}

LIMU_WIDGETS_TEST_MAIN(TestQtTexts)
#include "test_qt_texts.moc"
