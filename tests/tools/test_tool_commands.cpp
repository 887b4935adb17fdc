/*
 * Runs the command-line programs as separate processes and checks what a caller sees: exit codes,
 * printed text and, for the server, HTTP replies. The table checks pass through one helper that
 * feeds input, waits and returns the result, while the server test keeps its process running and
 * sends requests to it. Each test builds what it needs in its own temporary folder, so the tests
 * share no files and can run in any order. Within a test the order matters, since lookups and the
 * server read tables that an earlier build step wrote.
 */
#include "tests/tools/raw_get.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using limu::test::FromGbk;
using limu::test::RawGet;

namespace {

const QString TablesTool = QStringLiteral(LIMU_TABLES_TOOL);
const QString ServerTool = QStringLiteral(LIMU_SERVER_TOOL);
const QString DemoDir = QStringLiteral(LIMU_SOURCE_DIR "/tools/demo");

struct Run {
    // Stays -1 when the program did not finish in time or never started, so comparing with an
    // expected 0, 1 or 2 fails in those cases too.
    int exitCode = -1;
    QString out;
    QString err;
};

Run RunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // Closing the channel gives the program end of input once the pending bytes are written; a
    // program that reads standard input to its end would otherwise wait until the timeout.
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    // A console program on Windows ends its lines with CR LF.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
    run.err = QString::fromUtf8(process.readAllStandardError()).remove(QLatin1Char('\r'));
    return run;
}

// Port 0 lets the system choose an unused port. The number is read before probe is destroyed,
// which closes the socket and leaves the port for the server to bind.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// The two programs as the demo script and a maintainer run them.
class TestToolCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void withoutCommandPrintsUsage();
    void buildLookUpAndDecode();
    void buildRefusesANameWithoutGbkForm();
    void demoStartServesProbeRulesAndTables();

private:
    // Replaced before each test, which deletes the previous folder with its contents; paths made
    // from it are valid only within one test.
    std::unique_ptr<QTemporaryDir> temp_;
};

void TestToolCommands::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
}

void TestToolCommands::withoutCommandPrintsUsage() {
    // No command at all and a misspelt one must both end with the usage text on standard error and
    // exit code 2.
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("lookp")}}) {
        const Run run = RunTool(TablesTool, arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(QStringLiteral("usage:")), qPrintable(run.err));
    }
}

// File and folder names with Chinese characters and spaces, as a maker on Windows has them.
void TestToolCommands::buildLookUpAndDecode() {
    const QString exportPath = temp_->filePath(QStringLiteral("类目 导出.txt"));
    QVERIFY(QFile::copy(DemoDir + QStringLiteral("/sample-itemcats.txt"), exportPath));
    const QString out = temp_->filePath(QStringLiteral("栎目 表格"));
    const Run build =
        RunTool(TablesTool, {QStringLiteral("build"), exportPath, QStringLiteral("--out"), out,
                             QStringLiteral("--full-check")});
    QCOMPARE(build.exitCode, 0);
    QVERIFY2(build.out.contains(QStringLiteral("leaves 19")), qPrintable(build.out));
    QVERIFY(build.out.contains(QStringLiteral("verified 19 leaves")));

    const Run lookup = RunTool(TablesTool, {QStringLiteral("lookup"), QStringLiteral("9122"),
                                            QStringLiteral("--tables"), out});
    QCOMPARE(lookup.exitCode, 0);
    QVERIFY2(lookup.out.contains(
                 QStringLiteral("path:       示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋")),
             qPrintable(lookup.out));
    // 912 is the beginning of 9122, so this also shows that an id must match as a whole.
    const Run missing = RunTool(TablesTool, {QStringLiteral("lookup"), QStringLiteral("912"),
                                             QStringLiteral("--tables"), out});
    QCOMPARE(missing.exitCode, 1);

    // Several ids, from the command line and from a file with Windows line ends.
    const QString idFile = temp_->filePath(QStringLiteral("编号 清单.txt"));
    QFile ids(idFile);
    QVERIFY(ids.open(QIODevice::WriteOnly));
    ids.write("912\r\n9122\r\n");
    ids.close();
    const Run several =
        RunTool(TablesTool, {QStringLiteral("lookup"), QStringLiteral("9122"),
                             QStringLiteral("--ids"), idFile, QStringLiteral("--tables"), out});
    // One missing id makes the exit code 1 even though the other lookups succeed.
    QCOMPARE(several.exitCode, 1);
    const QString shown =
        QStringLiteral("path:       示例服饰/鞋包==>运动鞋==>跑步鞋==>缓震跑鞋\n");
    // 9122 is asked for twice, once as an argument and once in the file, so its path line appears
    // twice.
    QCOMPARE(several.out.count(shown), 2);
    // The text after the missing id shows that the lookup goes on to the next one.
    QVERIFY2(several.out.contains(QStringLiteral("cid 912\ncid 912 is in no LeafTable part\ncid "
                                                 "9122\npart ")),
             qPrintable(several.out));

    // "AB" stored: 65 - 7, then 66 - (7 + 5).
    const Run decode = RunTool(TablesTool, {QStringLiteral("decode"), QStringLiteral("-")},
                               QStringLiteral("篼12*i3d:6").toUtf8());
    // The results 58 and 54 are the codes of ':' and '6', the last two characters of the input.
    QCOMPARE(decode.exitCode, 0);
    QVERIFY2(decode.out.contains(QStringLiteral("leaf:       AB")), qPrintable(decode.out));
    QVERIFY(decode.out.contains(QStringLiteral("prefix key: 3")));
}

void TestToolCommands::buildRefusesANameWithoutGbkForm() {
    const QString exportPath = temp_->filePath(QStringLiteral("export.txt"));
    QFile file(exportPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The name in the second row holds a no-break space, U+00A0, which GBK cannot encode.
    file.write(QStringLiteral("1,0,'甲',1\n2,1,'乙\u00A0丙',0\n").toUtf8());
    file.close();
    const QString out = temp_->filePath(QStringLiteral("tables"));
    const Run refused =
        RunTool(TablesTool, {QStringLiteral("build"), exportPath, QStringLiteral("--out"), out});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(QStringLiteral("cid 2")) &&
                 refused.err.contains(QStringLiteral("U+00A0")),
             qPrintable(refused.err));
    // The same export and output folder are used again, so the refused build must leave nothing
    // behind that stops this one.
    const Run replaced =
        RunTool(TablesTool, {QStringLiteral("build"), exportPath, QStringLiteral("--out"), out,
                             QStringLiteral("--replace"), QStringLiteral("U+00A0=U+0020")});
    QCOMPARE(replaced.exitCode, 0);
}

void TestToolCommands::demoStartServesProbeRulesAndTables() {
    if (ServerTool.isEmpty())
        QSKIP("this build has no limu-dataserver");
    const QString tables = temp_->filePath(QStringLiteral("demo-tables"));
    QCOMPARE(RunTool(TablesTool,
                     {QStringLiteral("build"), DemoDir + QStringLiteral("/sample-itemcats.txt"),
                      QStringLiteral("--out"), tables})
                 .exitCode,
             0);
    const quint16 port = FreePort();
    // If a check below fails and returns early, the destructor kills the server, so it does not
    // outlive the test.
    QProcess server;
    server.start(ServerTool, {QStringLiteral("--data"), DemoDir + QStringLiteral("/site"),
                              QStringLiteral("--tables"), tables, QStringLiteral("--db"),
                              temp_->filePath(QStringLiteral("reports.sqlite")),
                              QStringLiteral("--port"), QString::number(port)});
    QVERIFY(server.waitForStarted(10000));
    QByteArray printed;
    QSignalSpy spy(&server, &QProcess::readyReadStandardOutput);
    // Output may arrive in pieces, so it is collected until the word appears. Waiting also runs
    // the event loop that delivers the output; ten seconds without any ends the loop, and the next
    // check then shows what was printed.
    while (!printed.contains("serving") && spy.wait(10000))
        printed += server.readAllStandardOutput();
    QVERIFY2(printed.contains("serving"), printed.constData());

    QVERIFY(FromGbk(RawGet(port, "/plsplm/g_splm20.asp?1").body).contains(QStringLiteral("splm")));
    QVERIFY(FromGbk(RawGet(port, "/plsplm/get_lm2.asp?j=x&t=388931").body)
                .contains(QStringLiteral("get_lm2")));
    QVERIFY(FromGbk(RawGet(port, "/plsplm/tblm_f1.txt?t=12413277").body)
                .contains(QStringLiteral("splm1")));
    QVERIFY(FromGbk(RawGet(port, "/plsplm/tblm_f2_1d.txt?t=12413277").body)
                .contains(QStringLiteral("splm2")));
    QCOMPARE(RawGet(port, "/demo/item.taobao.com/item.htm?id=600000000101").status, 200);

    // A second server on the same port fails loudly instead of serving nothing.
    const Run second =
        RunTool(ServerTool, {QStringLiteral("--data"), DemoDir + QStringLiteral("/site"),
                             QStringLiteral("--tables"), tables, QStringLiteral("--db"),
                             temp_->filePath(QStringLiteral("other.sqlite")),
                             QStringLiteral("--port"), QString::number(port)});
    // The second server has its own database file, so the two do not contend for that. Had it kept
    // running, RunTool would have returned -1 after 30 seconds.
    QCOMPARE(second.exitCode, 1);
    QVERIFY(second.err.contains(QStringLiteral("cannot listen")));

    server.terminate();
    // terminate() only asks the process to end, so the test waits for the exit before its folder,
    // which holds the database, is removed.
    QVERIFY(server.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestToolCommands)
#include "test_tool_commands.moc"
