// limu-tables find and suggest, run as a maintainer or a script runs them.
#include "tests/support/shared_data.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using limu::test::SharedDataFolder;

namespace {

const QString TablesTool = QStringLiteral(LIMU_TABLES_TOOL);

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run RunTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(TablesTool, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    // A console program on Windows ends its lines with CR LF.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
    run.err = QString::fromUtf8(process.readAllStandardError()).remove(QLatin1Char('\r'));
    return run;
}

QStringList Lines(const QString& out) {
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Column(const QString& line, int column) {
    return line.split(QLatin1Char('\t')).value(column);
}

} // namespace

class TestFindCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void findAndSuggestOnBuiltTables();
    void badInputIsRefusedClearly();
    void realTreeFindsAndSuggests();

private:
    bool build(const QString& exportPath, const QStringList& options = {});

    std::unique_ptr<QTemporaryDir> temp_;
    QString tables_;
};

void TestFindCommands::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    tables_ = temp_->filePath(QStringLiteral("tables"));
}

bool TestFindCommands::build(const QString& exportPath, const QStringList& options) {
    const Run run =
        RunTool(QStringList{QStringLiteral("build"), exportPath, QStringLiteral("--out"), tables_} +
                options);
    if (run.exitCode != 0)
        qWarning("%s", qPrintable(run.err));
    return run.exitCode == 0;
}

void TestFindCommands::findAndSuggestOnBuiltTables() {
    const QString exportPath = temp_->filePath(QStringLiteral("export.txt"));
    QFile file(exportPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("16,0,'女装/女士精品',1\n50010850,16,'连衣裙',0\n"
                              "162205,16,'牛仔裤',0\n30,0,'男装',1\n50010167,30,'牛仔裤',0\n"
                              "201175701,0,'淘小铺',1\n201211337,201175701,'连衣裙',0\n"
                              "1201,0,'MP3/MP4/iPod/录音笔',0\n")
                   .toUtf8());
    file.close();
    QVERIFY(build(exportPath));
    const QString dir = QStringLiteral("--tables=") + tables_;

    Run run = RunTool({QStringLiteral("find"), QStringLiteral("连衣裙"), dir});
    QCOMPARE(run.exitCode, 0);
    // Shorter paths first.
    QCOMPARE(Lines(run.out), (QStringList{QStringLiteral("201211337\t淘小铺==>连衣裙"),
                                          QStringLiteral("50010850\t女装/女士精品==>连衣裙")}));
    run = RunTool({QStringLiteral("find"), QStringLiteral("ｉＰＯＤ"), dir});
    QCOMPARE(Lines(run.out), QStringList{QStringLiteral("1201\tMP3/MP4/iPod/录音笔")});
    run = RunTool({QStringLiteral("find"), QStringLiteral("50010167"), dir});
    QCOMPARE(Lines(run.out), QStringList{QStringLiteral("50010167\t男装==>牛仔裤")});
    run = RunTool({QStringLiteral("find"), QStringLiteral("裤"), QStringLiteral("--limit=1"), dir});
    QCOMPARE(Lines(run.out).size(), 1);
    QVERIFY2(run.err.contains(QStringLiteral("2 leaves")), qPrintable(run.err));
    run = RunTool({QStringLiteral("find"), QStringLiteral("沙发"), dir});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());

    run = RunTool({QStringLiteral("suggest"), QStringLiteral("包邮 新款男装修身牛仔裤"), dir});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = Lines(run.out);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("50010167\t男装==>牛仔裤\t男装、牛仔裤"));
    QCOMPARE(Column(lines[1], 0), QStringLiteral("162205"));

    // One line per title read, the ids best first; an empty line where nothing matched.
    run = RunTool({QStringLiteral("suggest"), dir},
                  QStringLiteral("真丝连衣裙\r\nABC-123\n\n男装牛仔裤\n").toUtf8());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Lines(run.out), (QStringList{QStringLiteral("50010850\t201211337"), QString(),
                                          QString(), QStringLiteral("50010167\t162205")}));
}

void TestFindCommands::badInputIsRefusedClearly() {
    const QString missing = QStringLiteral("--tables=") + temp_->filePath(QStringLiteral("none"));
    Run run = RunTool({QStringLiteral("find"), QStringLiteral("连衣裙"), missing});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("tblm_f1.txt")), qPrintable(run.err));
    run = RunTool({QStringLiteral("suggest"), QStringLiteral("a"), QStringLiteral("b"), missing});
    QCOMPARE(run.exitCode, 2);
    run = RunTool({QStringLiteral("find"), missing});
    QCOMPARE(run.exitCode, 2);
    run = RunTool({QStringLiteral("find"), QStringLiteral("x"), QStringLiteral("--limit=-3")});
    QCOMPARE(run.exitCode, 2);
}

void TestFindCommands::realTreeFindsAndSuggests() {
    const QString exportPath = SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
    if (!QFile::exists(exportPath))
        QSKIP("the real category export is not there (LIMU_SHARED_DATA/itemcats-2020-07-27.txt)");
    QVERIFY(build(exportPath, {QStringLiteral("--replace"), QStringLiteral("U+00A0=U+0020")}));
    const QString dir = QStringLiteral("--tables=") + tables_;

    Run run = RunTool({QStringLiteral("find"), QStringLiteral("连衣裙"), dir});
    QCOMPARE(run.exitCode, 0);
    QStringList lines = Lines(run.out);
    QCOMPARE(lines.first(), QStringLiteral("50010850\t女装/女士精品==>连衣裙"));
    QVERIFY2(run.err.contains(QString::number(lines.size()) + QStringLiteral(" leaves")),
             qPrintable(run.err));
    run = RunTool({QStringLiteral("find"), QStringLiteral("121616"), dir});
    QCOMPARE(Lines(run.out).first(),
             QStringLiteral("121616\t影音电器==>音箱/音响==>桌面音响/音箱==>组合音响"));
    // A single character reaches thousands of leaves; all are listed.
    run = RunTool({QStringLiteral("find"), QStringLiteral("其"), dir});
    QVERIFY(Lines(run.out).size() > 1000);

    // Titles written for the test, each naming one ordinary leaf among brands, model numbers
    // and selling phrases; the channel branches repeat every one of these names.
    struct Case {
        QString title;
        QString first;
    };
    const QList<Case> cases = {
        {QStringLiteral("包邮正品新款真丝连衣裙"), QStringLiteral("50010850")},
        {QStringLiteral("男士修身弹力牛仔裤 秋冬 男装"), QStringLiteral("50010167")},
        {QStringLiteral("XX品牌低帮篮球鞋 男 实战 AB1234-001"), QStringLiteral("50012031")},
        {QStringLiteral("宠物猫咪 活体 英短"), QStringLiteral("50016383")},
        {QStringLiteral("西湖龙井 明前绿茶 250g 特价"), QStringLiteral("124638001")},
        {QStringLiteral("儿童自行车 3-6岁 包邮"), QStringLiteral("261204")},
        {QStringLiteral("XX Pro 5G 智能手机 官方旗舰店"), QStringLiteral("1512")},
    };
    QByteArray input;
    for (const Case& c : cases)
        input += c.title.toUtf8() + '\n';
    run = RunTool({QStringLiteral("suggest"), dir}, input);
    QCOMPARE(run.exitCode, 0);
    lines = Lines(run.out);
    QCOMPARE(lines.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QStringList ids = lines[i].split(QLatin1Char('\t'));
        QVERIFY2(ids.size() == 5, qPrintable(cases[i].title));
        QVERIFY2(ids.first() == cases[i].first,
                 qPrintable(cases[i].title + QStringLiteral(": ") + lines[i]));
    }
}

QTEST_GUILESS_MAIN(TestFindCommands)
#include "test_find_commands.moc"
