#include "app/main_window.h"
#include "app/start_up.h"
#include "base/session.h"
#include "batch/results_window.h"
#include "limu/config.h"
#include "tests/support/closed_port.h"
#include "tests/support/file_dialog_watch.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_fixture.h"
#include "tests/support/program_windows.h"
#include "tests/support/test_main.h"
#include "tests/tools/nginx_server.h"
#include "tests/tools/postgresql_server.h"
#include "tests/tools/server_process.h"
#include "tests/tools/test_certificates.h"
#include "tools/dataserver/report_store.h"
#include "tools/tables/build_run.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace limu;
using namespace limu::tools;

namespace {

const QString DemoDir = QStringLiteral(LIMU_SOURCE_DIR "/tools/demo");
// The demo's data server and its marketplace (one server under two names); here both are the
// one limu-dataserver that stands in for the marketplace.
const QString DemoHost = QStringLiteral("127.0.0.1:8931");
const QString DemoMarket = QStringLiteral("localhost:8931");
const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);
const QString ShippedConfig = QStringLiteral(LIMU_SOURCE_DIR "/tools/deploy/limu-nginx.conf");

// Copies a demo file, or a folder of them, with the demo server's address moved to host.
bool CopyMoved(const QString& from, const QString& to, const QString& host) {
    QStringList sources = {from};
    if (QFileInfo(from).isDir()) {
        sources.clear();
        QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            sources.append(files.next());
    }
    for (const QString& source : sources) {
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile in(source);
        QFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        out.write(QString::fromUtf8(in.readAll())
                      .replace(DemoHost, host)
                      .replace(DemoMarket, host)
                      .toUtf8());
    }
    return true;
}

quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// The program as users run it against the maker's production shape: data server and report
// site behind nginx over https (a certificate from an authority this test makes and trusts for
// itself alone), limu-dataserver storing the reports into PostgreSQL. The demo's item pages
// stand in for the marketplace, served by limu-dataserver directly.
class TestProductionProgram : public QObject, test::ProgramFixture {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startUpChoosesTheHttpsServer();
    void singleQueryResolvesThroughTheFront();
    void reportsReachPostgresql();
    void batchQueryShowsEverySampleItem();

private:
    QList<Report> storedReports();

    QTemporaryDir temp_;
    QString market_; // "http://127.0.0.1:PORT/": limu-dataserver itself
    QString front_;  // "https://127.0.0.1:PORT/": nginx
    test::PostgresqlServer database_;
    test::ServerProcess dataServer_;
    test::NginxServer nginx_;
    QSslConfiguration savedTls_;
};

void TestProductionProgram::initTestCase() {
    for (const QString& missing : {test::PostgresqlServer::missing(), test::NginxServer::missing(),
                                   test::OpensslMissing()}) {
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        QSKIP("Qt's PostgreSQL driver (libqt6sql6-psql) is not installed; scripts/deps.sh "
              "installs it");
    QVERIFY(temp_.isValid());
    QVERIFY(database_.start());

    BuildRequest tables;
    tables.exportPath = DemoDir + QStringLiteral("/sample-itemcats.txt");
    tables.outDir = temp_.filePath(QStringLiteral("tables"));
    QVERIFY(BuildTablesFromExport(tables).ok);
    const quint16 marketPort = FreePort();
    market_ = QStringLiteral("http://127.0.0.1:%1/").arg(marketPort);
    const QString site = temp_.filePath(QStringLiteral("site"));
    QVERIFY(CopyMoved(DemoDir + QStringLiteral("/site"), site,
                      QStringLiteral("127.0.0.1:%1").arg(marketPort)));
    QVERIFY(CopyMoved(DemoDir + QStringLiteral("/addresses.txt"),
                      temp_.filePath(QStringLiteral("addresses.txt")),
                      QStringLiteral("127.0.0.1:%1").arg(marketPort)));
    const QStringList serve = {QStringLiteral("--data"),   site,
                               QStringLiteral("--tables"), tables.outDir,
                               QStringLiteral("--db"),     database_.url()};
    QVERIFY(dataServer_.start(ServerTool, serve, {}, marketPort));

    const QString exported = temp_.filePath(QStringLiteral("static"));
    QProcess exporter;
    exporter.start(ServerTool, serve + QStringList{QStringLiteral("--export"), exported});
    QVERIFY(exporter.waitForFinished(30000));
    QCOMPARE(exporter.exitCode(), 0);

    const QString tls = temp_.filePath(QStringLiteral("tls"));
    QVERIFY(QDir().mkpath(tls));
    test::TestCertificates certificates;
    QVERIFY(test::MakeTestCertificates(tls, &certificates));
    QVERIFY(nginx_.start(ShippedConfig, {exported, tls, marketPort}));
    front_ = QStringLiteral("https://127.0.0.1:%1/").arg(nginx_.httpsPort());

    // The test's authority is trusted in this process alone, for as long as it runs.
    savedTls_ = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = savedTls_;
    trusting.addCaCertificates(certificates.authority);
    QSslConfiguration::setDefaultConfiguration(trusting);

    test::PointAtDemoSite(*config_, front_, market_);
    // Nothing answers there: every answer the program gets comes through the front.
    config_->SecondServerBase = QStringLiteral("http://127.0.0.1:%1/").arg(test::ClosedPort());

    startProgram(); // no page here asks for a login
}

void TestProductionProgram::cleanupTestCase() {
    stopProgram();
    if (!savedTls_.isNull())
        QSslConfiguration::setDefaultConfiguration(savedTls_);
}

QList<Report> TestProductionProgram::storedReports() {
    ReportStore store(database_.url());
    return store.all();
}

void TestProductionProgram::startUpChoosesTheHttpsServer() {
    QVERIFY(StartUp(*session_, *window_));
    QCOMPARE(session_->state.PrimaryServerBase, front_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void TestProductionProgram::singleQueryResolvesThroughTheFront() {
    Ui::Form1& ui = window_->controls();
    ui.Text2->setText(market_ + QStringLiteral("demo/detail.tmall.com/item.htm?id=600000000201"));
    QTest::mouseClick(ui.Command7, Qt::LeftButton);
    QCOMPARE(ui.Label2->text(), QStringLiteral("商品名称：【示例】轻量缓震跑步鞋 男女同款"));
    QCOMPARE(ui.Label3->text(),
             QStringLiteral("商品类目：示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋"));
    QCOMPARE(messages_.texts, QStringList());
}

void TestProductionProgram::reportsReachPostgresql() {
    const qsizetype before = storedReports().size();
    // Missing from the tables: the program reports it by itself.
    Ui::Form1& ui = window_->controls();
    ui.Text2->setText(market_ + QStringLiteral("demo/item.taobao.com/item.htm?id=600000000501"));
    QTest::mouseClick(ui.Command7, Qt::LeftButton);
    QCOMPARE(ui.Label3->text(), QStringLiteral("商品类目：示例宠物/水族==>猫粮==>成猫粮"));
    // And one the user sends.
    messages_.texts.clear();
    QTest::mouseClick(ui.Text1, Qt::LeftButton);
    ui.Text1->insert(market_ + QStringLiteral("demo/detail.tmall.com/item.htm?id=600000000202"));
    ui.Option1->setChecked(true);
    QTest::mouseClick(ui.Command8, Qt::LeftButton);
    QCOMPARE(messages_.texts, QStringList{QStringLiteral("提交网址成功！")});
    const QList<Report> reports = storedReports();
    QCOMPARE(reports.size(), before + 2);
    QCOMPARE(reports[before].itemId, QStringLiteral("600000000501"));
    QCOMPARE(reports[before + 1].itemId, QStringLiteral("600000000202"));
    QCOMPARE(reports[before + 1].categoryId, QStringLiteral("9202"));
    QCOMPARE(reports[before + 1].kind, QStringLiteral("1"));
}

void TestProductionProgram::batchQueryShowsEverySampleItem() {
    const TableRows rows =
        test::RunBatchFromList(*window_, temp_.filePath(QStringLiteral("addresses.txt")));
    QCOMPARE(rows.size(), 8);
    const QStringList paths = {QStringLiteral("示例服饰/鞋包==>女装==>连衣裙"),
                               QStringLiteral("示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋"),
                               QStringLiteral("示例数码/电脑==>iPad/平板配件==>保护套"),
                               QStringLiteral("示例家居/日用==>厨房用品==>锅具==>炒锅"),
                               QStringLiteral("示例手机"),
                               QStringLiteral("示例宠物/水族==>猫粮==>成猫粮"),
                               QStringLiteral("示例影像==>胶卷")};
    for (qsizetype i = 0; i < paths.size(); ++i)
        QCOMPARE(rows[i + 1].value(1), paths[i]);
}

LIMU_WIDGETS_TEST_MAIN(TestProductionProgram)
#include "test_production_program.moc"
