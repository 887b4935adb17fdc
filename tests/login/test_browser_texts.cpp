// Qt WebEngine's own texts in the program's language: the embedded browser's context menu
// ("后退", "复制"...) reads in simplified Chinese, from the translation built into the program.
#include "app/qt_translation.h"
#include "base/session.h"
#include "login/web_browser.h"
#include "tests/support/test_main.h"

#include <QAction>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace limu;

class TestBrowserTexts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void contextMenuActions_data();
    void contextMenuActions();
};

void TestBrowserTexts::initTestCase() {
    // As the program's start does it.
    InstallQtTranslation(*QCoreApplication::instance());
}

void TestBrowserTexts::contextMenuActions_data() {
    QTest::addColumn<QWebEnginePage::WebAction>("action");
    QTest::addColumn<QString>("text");
    QTest::newRow("back") << QWebEnginePage::Back << QStringLiteral("后退");
    QTest::newRow("forward") << QWebEnginePage::Forward << QStringLiteral("前进");
    QTest::newRow("reload") << QWebEnginePage::Reload << QStringLiteral("重新加载");
    QTest::newRow("copy") << QWebEnginePage::Copy << QStringLiteral("复制");
    QTest::newRow("paste") << QWebEnginePage::Paste << QStringLiteral("粘贴");
    QTest::newRow("select all") << QWebEnginePage::SelectAll << QStringLiteral("全选");
}

void TestBrowserTexts::contextMenuActions() {
    QFETCH(QWebEnginePage::WebAction, action);
    QFETCH(QString, text);
    Session session;
    WebBrowser browser(session);
    QWidget window;
    auto* view = qobject_cast<QWebEngineView*>(browser.createView(&window));
    QVERIFY(view);
    QCOMPARE(view->pageAction(action)->text(), text);
}

LIMU_BROWSER_TEST_MAIN(TestBrowserTexts)
#include "test_browser_texts.moc"
