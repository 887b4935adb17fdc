// The program as a user runs it, set up as main() sets it up, against the maker's data server
// (limu-dataserver, started by tests/windows/program_same_as_linux.sh): the start-up, a single
// query of each item, a wrong-category report and one batch of them all, saved as a workbook
// and as CSV through the save dialog into a folder whose name holds Chinese characters and a
// space. What the windows show and the saved files go into LIMU_PROGRAM_OUT, so that the script
// can hold the Windows build's against the Linux build's.
//   LIMU_PROGRAM_SERVER  the data server's base, "http://127.0.0.1:PORT/"; the same server
//                        under the name localhost is the marketplace, as in the demo
//   LIMU_PROGRAM_TREE    "real": the whole category tree and the saved pages of the shared
//                        data; "demo": the demo's sample export and pages
//   LIMU_PROGRAM_OUT     the folder to write into
#include "app/application_attributes.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "base/session.h"
#include "limu/config.h"
#include "login/show_login_window.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_windows.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

namespace {

struct Item {
    QString address; // after the marketplace's base
    QString title;
    QString path;
    QString desktop;    // the item page a mobile address stands for, which a batch lists
    QString categoryId; // as the batch reads it from the page
};

// The items of each tree: desktop pages of the marketplace and the mall, sent in GBK as the
// marketplace sends them, and a mobile page in UTF-8 that names the item; in the demo's tree
// also a category of one level and an id in no table, whose path the UTF-8 category page gives.
QList<Item> ItemsOf(const QString& tree) {
    if (tree == QLatin1String("real")) {
        const QString jeans =
            QStringLiteral("AMH男装韩版2015秋装新款修身水洗微弹牛仔裤长裤NZ2508燊");
        return {
            {QStringLiteral("demo/detail.tmall.com/item.htm?id=18959526273"),
             jeans,
             QStringLiteral("男装==>牛仔裤"),
             {},
             QStringLiteral("50010167")},
            {QStringLiteral("demo/item.taobao.com/item.htm?id=45383717461"),
             QStringLiteral("AMZ小贝同款头盔镜片哈雷三扣式带框架复古风镜飞行盔多色泡泡镜"),
             QStringLiteral("摩托车/装备/配件==>摩托车骑士装备==>风镜"),
             {},
             QStringLiteral("50012654")},
            {QStringLiteral("demo/detail.tmall.com/item.htm?id=543520169712"),
             QStringLiteral("Nike Kobe Mentality 3 科比曼巴精神3代男低帮篮球鞋 884445-500"),
             QStringLiteral("运动鞋new==>篮球鞋"),
             {},
             QStringLiteral("50012031")},
            {QStringLiteral("demo/item.taobao.com/item.htm?id=690907579222"),
             QStringLiteral("纯种英短蓝猫活体蓝白猫幼崽矮脚猫小猫咪活物宠物猫咪英国短毛猫"),
             QStringLiteral("宠物/宠物食品及用品==>猫咪"),
             {},
             QStringLiteral("50016383")},
            {QStringLiteral("demo//m.taobao.com/item.htm?id=18959526273"), jeans,
             QStringLiteral("男装==>牛仔裤"),
             QStringLiteral("demo/item.taobao.com/item.htm?id=18959526273"),
             QStringLiteral("50010167")},
        };
    }
    return {
        {QStringLiteral("demo/item.taobao.com/item.htm?id=600000000101"),
         QStringLiteral("【示例】纯棉碎花连衣裙 夏季新款"),
         QStringLiteral("示例服饰/鞋包==>女装==>连衣裙"),
         {},
         QStringLiteral("9102")},
        {QStringLiteral("demo/detail.tmall.com/item.htm?id=600000000201"),
         QStringLiteral("【示例】轻量缓震跑步鞋 男女同款"),
         QStringLiteral("示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋"),
         {},
         QStringLiteral("9122")},
        {QStringLiteral("demo//m.taobao.com/item.htm?id=600000000301"),
         QStringLiteral("【示例】不粘炒锅 家用燃气灶适用"),
         QStringLiteral("示例家居/日用==>厨房用品==>锅具==>炒锅"),
         QStringLiteral("demo/item.taobao.com/item.htm?id=600000000301"), QStringLiteral("9406")},
        {QStringLiteral("demo/item.taobao.com/item.htm?id=600000000401"),
         QStringLiteral("【示例】双卡双待老人手机 大字大声"),
         QStringLiteral("示例手机"),
         {},
         QStringLiteral("9300")},
        {QStringLiteral("demo/item.taobao.com/item.htm?id=600000000501"),
         QStringLiteral("【示例】成猫粮 2.5kg"),
         QStringLiteral("示例宠物/水族==>猫粮==>成猫粮"),
         {},
         QStringLiteral("9999")},
    };
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString Lines(const QStringList& lines) {
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

class TestProgramOutputs : public QObject, ProgramFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpReachesTheIdleWindow();
    void singleQueryShowsEveryItem();
    void wrongCategoryReportIsTaken();
    void batchSavedAsWorkbookAndCsv();

private:
    QString market(const QString& address) const { return market_ + address; }
    // Saves the shown results through the action named text and the save dialog, typed path.
    void save(ResultsWindow& results, const QString& text, const QString& path);

    QString server_;
    QString market_;
    QList<Item> items_;
    QDir out_;
};

void TestProgramOutputs::initTestCase() {
    server_ = qEnvironmentVariable("LIMU_PROGRAM_SERVER");
    QVERIFY2(server_.startsWith(QLatin1String("http://127.0.0.1:")),
             "LIMU_PROGRAM_SERVER names no data server: tests/windows/program_same_as_linux.sh "
             "starts one and runs this test");
    market_ = QString(server_).replace(QLatin1String("127.0.0.1"), QLatin1String("localhost"));
    items_ = ItemsOf(qEnvironmentVariable("LIMU_PROGRAM_TREE"));
    out_.setPath(qEnvironmentVariable("LIMU_PROGRAM_OUT"));
    QVERIFY(out_.mkpath(QStringLiteral(".")));

    // The values tools/demo/run-demo.sh builds the program with, on the server's port.
    PointAtDemoSite(*config_, server_, market_);
    config_->MarketDomain = QStringLiteral("localhost");

    // As main() does; every message the program shows is recorded, and none is expected.
    startProgram();
    InstallLoginWindow(*session_);
}

void TestProgramOutputs::cleanupTestCase() {
    stopProgram();
}

void TestProgramOutputs::startUpReachesTheIdleWindow() {
    QVERIFY(StartUp(*session_, *window_));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(session_->state.PrimaryServerBase, server_);
    QVERIFY(window_->controls().Command7->isEnabled());
    QCOMPARE(messages_.texts, QStringList());
}

void TestProgramOutputs::singleQueryShowsEveryItem() {
    Ui::Form1& ui = window_->controls();
    QStringList shown;
    for (const Item& item : std::as_const(items_)) {
        ui.Text2->setText(market(item.address));
        QTest::mouseClick(ui.Command7, Qt::LeftButton);
        QCOMPARE(ui.Label2->text(), QStringLiteral("商品名称：") + item.title);
        QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目：") + item.path);
        shown << ui.Label2->text() + QLatin1Char('\t') + ui.Label3->text();
    }
    QCOMPARE(messages_.texts, QStringList());
    QVERIFY(WriteFile(out_.filePath(QStringLiteral("queries.txt")), Lines(shown).toUtf8()));
}

void TestProgramOutputs::wrongCategoryReportIsTaken() {
    Ui::Form1& ui = window_->controls();
    QTest::mouseClick(ui.Text1, Qt::LeftButton);
    ui.Text1->insert(market(items_.constFirst().address));
    ui.Option2->setChecked(true);
    QTest::mouseClick(ui.Command8, Qt::LeftButton);
    QCOMPARE(messages_.texts, QStringList{QStringLiteral("提交网址成功！")});
    messages_.texts.clear();
}

void TestProgramOutputs::save(ResultsWindow& results, const QString& text, const QString& path) {
    const QList<QAction*> actions = results.findChildren<QAction*>();
    QAction* action = nullptr;
    for (QAction* candidate : actions)
        if (candidate->text() == text)
            action = candidate;
    QVERIFY2(action, qPrintable(text));
    OnNextFileDialog(&results, [path](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    action->trigger();
    QVERIFY2(results.isSaved(), qPrintable(path));
    QVERIFY(results.statusText()->text().contains(QDir::toNativeSeparators(path)));
}

void TestProgramOutputs::batchSavedAsWorkbookAndCsv() {
    // Folders of a user's Windows: Chinese names with a space; the list with Windows line ends.
    QVERIFY(out_.mkpath(QStringLiteral("导入 列表")));
    QVERIFY(out_.mkpath(QStringLiteral("导出 结果")));
    // A batch reads every address as an item page: a mobile one goes in as its item page.
    QStringList addresses;
    for (const Item& item : std::as_const(items_))
        addresses << market(item.desktop.isEmpty() ? item.address : item.desktop);
    const QString list = out_.filePath(QStringLiteral("导入 列表/商品 网址.txt"));
    QVERIFY(WriteFile(list, addresses.join(QStringLiteral("\r\n")).toUtf8() + "\r\n"));

    const TableRows rows = RunBatchFromList(*window_, list);
    TableRows expected = {{QStringLiteral("商品名称"), QStringLiteral("商品类目"),
                           QStringLiteral("商品网址"), QStringLiteral("备注"),
                           QStringLiteral("类目ID")}};
    for (qsizetype i = 0; i < items_.size(); ++i)
        expected.append(
            {items_[i].title, items_[i].path, addresses[i], QString(), items_[i].categoryId});
    QCOMPARE(rows, expected);
    QCOMPARE(messages_.texts, QStringList());

    ResultsWindow* results = ShownResultsWindow();
    QVERIFY(results);
    save(*results, QStringLiteral("保存为 Excel 工作簿…"),
         out_.filePath(QStringLiteral("导出 结果/查询 结果.xlsx")));
    save(*results, QStringLiteral("保存为 CSV 文件…"),
         out_.filePath(QStringLiteral("导出 结果/查询 结果.csv")));
    QCOMPARE(messages_.texts, QStringList());

    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('\t'));
    QVERIFY(WriteFile(out_.filePath(QStringLiteral("batch.txt")), Lines(lines).toUtf8()));
}

// As main() sets the program up; Qt's own file dialogs, which a test can fill in, in place of
// the platform's.
int main(int argc, char* argv[]) {
    SetApplicationAttributes();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("limu"));
    TestProgramOutputs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_program_outputs.moc"
