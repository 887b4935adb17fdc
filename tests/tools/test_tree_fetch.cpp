#include "tests/support/shared_data.h"
#include "tests/tools/platform_server.h"
#include "tools/tables/build_run.h"
#include "tools/tables/category_export.h"
#include "tools/tables/platform_call.h"
#include "tools/tables/tree_fetch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace limu;
using namespace limu::tools;
using limu::test::PlatformServer;

namespace {

const QString TablesTool = QStringLiteral(LIMU_TABLES_TOOL);
const QString AppKey = QStringLiteral("12345678");
const QByteArray Secret = "s3cret-of-the-maker";

Category Make(int id, int parent, const QString& name, bool isParent, bool deleted = false) {
    Category category;
    category.id = QString::number(id);
    category.parentId = QString::number(parent);
    category.name = name;
    category.isParent = isParent;
    category.deleted = deleted;
    return category;
}

// 6 top-level parents with 5 parents of 10 leaves each, a top-level leaf, a parent without
// children and a deleted leaf: 340 categories, 38 parents to ask (0 among them).
QList<Category> SmallTree() {
    QList<Category> tree;
    for (int top = 1; top <= 6; ++top) {
        tree.append(Make(top * 1000, 0, QStringLiteral("顶级%1/'类'").arg(top), true));
        for (int middle = 1; middle <= 5; ++middle) {
            const int middleId = top * 1000 + middle * 100;
            tree.append(Make(middleId, top * 1000, QStringLiteral("中级,%1").arg(middle), true));
            for (int leaf = 1; leaf <= 10; ++leaf)
                tree.append(Make(middleId + leaf, middleId, QStringLiteral("其它"), false));
        }
    }
    tree.append(Make(7, 0, QStringLiteral("手机"), false));
    tree.append(Make(50000001, 1000, QStringLiteral("空类目"), true));
    tree.append(Make(50000002, 2100, QStringLiteral("已删除"), false, true));
    return tree;
}

QByteArray SortedExport(QList<Category> tree) {
    std::sort(tree.begin(), tree.end(), [](const Category& a, const Category& b) {
        return a.id.toLongLong() < b.id.toLongLong();
    });
    return WriteExportText(tree).text;
}

FetchSettings QuickSettings(const PlatformServer& server, const QString& journal) {
    FetchSettings settings;
    settings.gateway = server.gateway();
    settings.appKey = AppKey;
    settings.secret = Secret;
    settings.callsPerSecond = 200;
    settings.parallel = 3;
    settings.timeoutMs = 2000; // loopback answers take milliseconds, even on a loaded machine
    settings.retryWaitMs = 50;
    settings.attempts = 3;
    settings.journalPath = journal;
    return settings;
}

FetchOutcome Walk(const FetchSettings& settings, int limitMs = 60000) {
    Clock clock;
    TreeFetch fetch(settings, clock);
    QSignalSpy finished(&fetch, &TreeFetch::finished);
    fetch.start();
    if (!finished.wait(limitMs))
        return {};
    return fetch.outcome();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// limu-tables fetch against a loopback platform of the documented shape.
class TestTreeFetch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void callsAreSignedAsDocumented();
    void walkRidesOutBansAndFaults();
    void faultsPastTheLimitStopAtTheirParent_data();
    void faultsPastTheLimitStopAtTheirParent();
    void treeThatIsNotOneIsRefused_data();
    void treeThatIsNotOneIsRefused();
    void killedWalkResumesWithoutAskingAgain();
    void secretFileIsGuarded();
    void wholeRealTreeBuildsTheSameTables();
    void dailyRefreshScriptPublishesAndKeepsRetiredLeaves();

private:
    std::unique_ptr<QTemporaryDir> temp_;
};

void TestTreeFetch::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
}

// The vectors were computed apart from this code, from the documented rule.
void TestTreeFetch::callsAreSignedAsDocumented() {
    CallParameters parameters{{QStringLiteral("method"), QStringLiteral("taobao.itemcats.get")},
                              {QStringLiteral("app_key"), AppKey},
                              {QStringLiteral("timestamp"), QStringLiteral("2020-07-27 12:00:00")},
                              {QStringLiteral("format"), QStringLiteral("json")},
                              {QStringLiteral("v"), QStringLiteral("2.0")},
                              {QStringLiteral("sign_method"), QStringLiteral("md5")},
                              {QStringLiteral("fields"), QStringLiteral("cid,parent_cid,name")},
                              {QStringLiteral("parent_cid"), QStringLiteral("0")}};
    QCOMPARE(SignCall(parameters, "helloworld", SignMethod::Md5),
             QStringLiteral("1DABAC344296E3A4946D252D940BAE57"));
    parameters[5].second = QStringLiteral("hmac");
    parameters.append({QStringLiteral("sign"), QStringLiteral("left out of the signature")});
    QCOMPARE(SignCall(parameters, "helloworld", SignMethod::Hmac),
             QStringLiteral("D24E0DB1792FB9ECAAA1501DD477947E"));

    // GMT+8 whatever the local zone, across the date line of UTC.
    QCOMPARE(PlatformTimestamp(QDateTime(QDate(2020, 7, 27), QTime(20, 30, 5), Qt::UTC)),
             QStringLiteral("2020-07-28 04:30:05"));
    const CallParameters call = ItemcatsCall(QStringLiteral("16"), AppKey, Secret, SignMethod::Hmac,
                                             QDateTime::currentDateTimeUtc());
    QCOMPARE(call.last().first, QStringLiteral("sign"));
    QCOMPARE(call.last().second, test::PlatformSign(call, Secret, true));
    // "+" and spaces travel percent-encoded.
    QCOMPARE(EncodeQuery({{QStringLiteral("a b"), QStringLiteral("1+2 3")}}),
             QByteArray("a%20b=1%2B2%203"));
}

void TestTreeFetch::walkRidesOutBansAndFaults() {
    const QList<Category> tree = SmallTree();
    PlatformServer server(tree, AppKey, Secret);
    QVERIFY(server.listen());
    using Fault = PlatformServer::Fault;
    server.plan(QStringLiteral("0"), {Fault::Ban});
    server.plan(QStringLiteral("1000"), {Fault::Silent, Fault::Status502});
    server.plan(QStringLiteral("2100"), {Fault::Malformed, Fault::Sign});
    server.plan(QStringLiteral("3300"), {Fault::Ban});
    FetchSettings settings = QuickSettings(server, temp_->filePath(QStringLiteral("walk.journal")));
    settings.callsPerSecond = 40;
    settings.signMethod = SignMethod::Hmac;

    QElapsedTimer timer;
    timer.start();
    const FetchOutcome outcome = Walk(settings);
    const qint64 ms = timer.elapsed();
    QVERIFY2(outcome.done, qPrintable(outcome.error));
    QCOMPARE(WriteExportText(outcome.categories).text, SortedExport(tree));

    const QList<QString> parents = server.parents();
    QCOMPARE(parents.size(), qsizetype(38));
    for (const QString& parent : parents)
        QVERIFY2(server.answered(parent) == 1, qPrintable(parent));
    QCOMPARE(server.asked(QStringLiteral("0")), 2);
    QCOMPARE(server.asked(QStringLiteral("1000")), 3);
    QCOMPARE(server.asked(QStringLiteral("2100")), 3);
    QCOMPARE(server.calls(), 38 + 6);
    QCOMPARE(outcome.progress.banWaits, 2);
    QCOMPARE(outcome.progress.retries, 4);
    // Two bans of 2 s each, waited out as told; and no more than 40 calls a second.
    QVERIFY2(ms >= 4000, qPrintable(QString::number(ms)));
    QVERIFY2(server.calls() <= 40 * ms / 1000 + 1, qPrintable(QString::number(ms)));
}

void TestTreeFetch::faultsPastTheLimitStopAtTheirParent_data() {
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("wrong secret") << QByteArray("not the secret") << QString() << -1
                                  << QStringLiteral("stopped at cid 0 after 3 attempts: code 25 "
                                                    "Invalid signature");
    QTest::newRow("5xx") << Secret << QStringLiteral("4200")
                         << int(PlatformServer::Fault::Status502)
                         << QStringLiteral("stopped at cid 4200 after 3 attempts: HTTP status 502");
    QTest::newRow("silent") << Secret << QStringLiteral("5000")
                            << int(PlatformServer::Fault::Silent)
                            << QStringLiteral("stopped at cid 5000 after 3 attempts: no answer "
                                              "within 2 s");
    QTest::newRow("malformed") << Secret << QStringLiteral("1000")
                               << int(PlatformServer::Fault::Malformed)
                               << QStringLiteral("stopped at cid 1000 after 3 attempts: "
                                                 "malformed answer");
}

void TestTreeFetch::faultsPastTheLimitStopAtTheirParent() {
    QFETCH(QByteArray, secret);
    QFETCH(QString, parent);
    QFETCH(int, fault);
    QFETCH(QString, error);
    PlatformServer server(SmallTree(), AppKey, Secret);
    QVERIFY(server.listen());
    if (!parent.isEmpty())
        server.plan(parent, QList<PlatformServer::Fault>(3, PlatformServer::Fault(fault)));
    FetchSettings settings = QuickSettings(server, temp_->filePath(QStringLiteral("j")));
    settings.secret = secret;
    const FetchOutcome outcome = Walk(settings);
    QVERIFY(!outcome.done);
    QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
    if (!parent.isEmpty())
        QCOMPARE(server.asked(parent), 3);
}

void TestTreeFetch::treeThatIsNotOneIsRefused_data() {
    QTest::addColumn<QList<Category>>("extra");
    QTest::addColumn<QString>("misfiled");
    QTest::addColumn<QString>("error");
    QTest::newRow("cid under two parents")
        << QList<Category>{Make(1101, 2100, QStringLiteral("又一个"), false)} << QString()
        << QStringLiteral("cid 1101 \"");
    QTest::newRow("parents in a cycle")
        << QList<Category>{Make(1000, 1300, QStringLiteral("回到顶级"), true)} << QString()
        << QStringLiteral("its parents form a cycle (1000 → 1300 → 1000)");
    QTest::newRow("parent never seen")
        << QList<Category>{} << QStringLiteral("6501")
        << QStringLiteral("cid 6501 \"其它\" came as a child of 6500 but names parent 424242, "
                          "which never appeared");
}

void TestTreeFetch::treeThatIsNotOneIsRefused() {
    QFETCH(QList<Category>, extra);
    QFETCH(QString, misfiled);
    QFETCH(QString, error);
    PlatformServer server(SmallTree() + extra, AppKey, Secret);
    QVERIFY(server.listen());
    if (!misfiled.isEmpty())
        server.misfile(misfiled, QStringLiteral("424242"));
    const FetchOutcome outcome = Walk(QuickSettings(server, temp_->filePath(QStringLiteral("j"))));
    QVERIFY(!outcome.done);
    QVERIFY2(outcome.error.contains(error), qPrintable(outcome.error));
}

// The process is killed while a call is under way; the second run asks only what is missing.
void TestTreeFetch::killedWalkResumesWithoutAskingAgain() {
    const QList<Category> tree = SmallTree();
    PlatformServer server(tree, AppKey, Secret);
    QVERIFY(server.listen());
    server.keepWallClockTime();
    server.plan(QStringLiteral("3200"), {PlatformServer::Fault::Silent});
    const QString credentials = temp_->filePath(QStringLiteral("app.conf"));
    QVERIFY(WriteFile(credentials, "# the maker's app\napp_key=" + AppKey.toUtf8() +
                                       "\napp_secret=" + Secret + "\n"));
    QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner);
    const QString out = temp_->filePath(QStringLiteral("类目 导出.txt"));
    const QStringList arguments{QStringLiteral("fetch"),
                                QStringLiteral("--credentials"),
                                credentials,
                                QStringLiteral("--out"),
                                out,
                                QStringLiteral("--gateway"),
                                server.gateway(),
                                QStringLiteral("--rate"),
                                QStringLiteral("100"),
                                QStringLiteral("--parallel"),
                                QStringLiteral("1"),
                                QStringLiteral("--timeout"),
                                QStringLiteral("60")};
    QProcess first;
    first.start(TablesTool, arguments);
    QVERIFY(QTest::qWaitFor([&] { return server.asked(QStringLiteral("3200")) == 1; }, 20000));
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(!QFile::exists(out));
    const QString journal = out + QStringLiteral(".checkpoint");
    QVERIFY(QFile::exists(journal));
    int answeredBefore = 0;
    for (const QString& parent : server.parents())
        answeredBefore += server.answered(parent);
    QVERIFY(answeredBefore > 5);
    // A line cut short by the end of the process is dropped on reading.
    QFile cut(journal);
    QVERIFY(cut.open(QIODevice::Append));
    cut.write("{\"parent\":\"32");
    cut.close();

    QProcess second;
    second.start(TablesTool, arguments);
    QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    const QString said = QString::fromUtf8(second.readAllStandardOutput());
    const QString told = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(second.exitCode() == 0, qPrintable(said + told));
    QVERIFY2(told.contains(QStringLiteral("resumed %1, %2 parents answered by an earlier run")
                               .arg(journal)
                               .arg(answeredBefore)),
             qPrintable(told));
    QVERIFY2(said.contains(QStringLiteral("(%1 from the checkpoint)").arg(answeredBefore)),
             qPrintable(said));
    for (const QString& parent : server.parents()) {
        QVERIFY2(server.answered(parent) == 1, qPrintable(parent));
        QCOMPARE(server.asked(parent), parent == QLatin1String("3200") ? 2 : 1);
    }
    QCOMPARE(ReadFile(out), SortedExport(tree));
    QVERIFY(!QFile::exists(journal));
}

void TestTreeFetch::secretFileIsGuarded() {
    PlatformServer server(SmallTree(), AppKey, Secret);
    QVERIFY(server.listen());
    server.keepWallClockTime();
    const QString credentials = temp_->filePath(QStringLiteral("app.conf"));
    QVERIFY(WriteFile(credentials, "app_key=" + AppKey.toUtf8() + "\napp_secret=" + Secret + "\n"));
    const QString out = temp_->filePath(QStringLiteral("export.txt"));
    const QStringList arguments{QStringLiteral("fetch"),
                                QStringLiteral("--credentials"),
                                credentials,
                                QStringLiteral("--out"),
                                out,
                                QStringLiteral("--gateway"),
                                server.gateway(),
                                QStringLiteral("--rate"),
                                QStringLiteral("500")};
#ifndef Q_OS_WIN
    QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QProcess refused;
    refused.start(TablesTool, arguments);
    QVERIFY(QTest::qWaitFor([&] { return refused.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(refused.exitCode(), 1);
    const QString refusal = QString::fromUtf8(refused.readAllStandardError());
    QVERIFY2(refusal.contains(QStringLiteral("others may read it")), qPrintable(refusal));
    QCOMPARE(server.calls(), 0);
#endif
    QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner);
    QProcess run;
    run.start(TablesTool, arguments);
    QVERIFY(QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 20000));
    const QByteArray said = run.readAllStandardOutput() + run.readAllStandardError();
    QVERIFY2(run.exitCode() == 0, said.constData());
    QVERIFY(!said.contains(Secret));
    for (const auto& request : server.http().requests())
        QVERIFY(!request.target.contains(Secret));
}

// The whole 2020 tree served by parent, fetched and built: the same five files as the export
// it came from.
void TestTreeFetch::wholeRealTreeBuildsTheSameTables() {
    const QString exportPath =
        test::SharedDataFolder() + QStringLiteral("/itemcats-2020-07-27.txt");
    if (!QFile::exists(exportPath))
        QSKIP("the real category export is not there (LIMU_SHARED_DATA/itemcats-2020-07-27.txt)");
    const CategoryExport real = ReadCategoryExport(exportPath);
    QVERIFY(real.errors.isEmpty());
    PlatformServer server(real.categories, AppKey, Secret);
    QVERIFY(server.listen());
    server.plan(QStringLiteral("16"), {PlatformServer::Fault::Ban});
    server.banSeconds = 1;
    FetchSettings settings = QuickSettings(server, temp_->filePath(QStringLiteral("j")));
    settings.callsPerSecond = 1000;
    settings.parallel = 4;
    QElapsedTimer timer;
    timer.start();
    // Under Wine a call costs some ten times what it does here.
    const FetchOutcome outcome = Walk(settings, 600000);
    const qint64 ms = timer.elapsed();
    QVERIFY2(outcome.done, qPrintable(outcome.error));
    QCOMPARE(outcome.categories.size(), qsizetype(42828));
    for (const QString& parent : server.parents())
        QVERIFY2(server.answered(parent) == 1, qPrintable(parent));
    qInfo("%d parents, %d calls, %lld ms at up to %g calls/s", int(server.parents().size()),
          server.calls(), ms, settings.callsPerSecond);
    QVERIFY2(server.calls() <= settings.callsPerSecond * ms / 1000 + 1,
             qPrintable(QString::number(ms)));

    const QString fetched = temp_->filePath(QStringLiteral("fetched.txt"));
    QVERIFY(WriteFile(fetched, WriteExportText(outcome.categories).text));
    Replacement replacement;
    QVERIFY(ParseReplacement(QStringLiteral("U+00A0=U+0020"), &replacement));
    for (const auto& [from, folder] : {std::pair{exportPath, QStringLiteral("saved")},
                                       std::pair{fetched, QStringLiteral("fetched")}}) {
        BuildRequest request;
        request.exportPath = from;
        request.outDir = temp_->filePath(folder);
        request.replacements.append(replacement);
        const BuildOutcome built = BuildTablesFromExport(request);
        QVERIFY2(built.ok, qPrintable(built.errors.join(QLatin1Char('\n'))));
    }
    for (const QString& name :
         QDir(temp_->filePath(QStringLiteral("saved"))).entryList(QDir::Files)) {
        const QByteArray saved = ReadFile(temp_->filePath(QStringLiteral("saved/") + name));
        QVERIFY(!saved.isEmpty());
        QVERIFY2(saved == ReadFile(temp_->filePath(QStringLiteral("fetched/") + name)),
                 qPrintable(name));
    }
}

// tools/deploy/refresh-tables.sh as cron runs it, three days in a row.
void TestTreeFetch::dailyRefreshScriptPublishesAndKeepsRetiredLeaves() {
#ifdef Q_OS_WIN
    QSKIP("the refresh script is for the maker's Linux server");
#else
    const QString script = QStringLiteral(LIMU_SOURCE_DIR "/tools/deploy/refresh-tables.sh");
    const QString buildDir = QFileInfo(TablesTool).absolutePath() + QStringLiteral("/..");
    const QString site = temp_->filePath(QStringLiteral("site"));
    const QString credentials = temp_->filePath(QStringLiteral("app.conf"));
    QVERIFY(WriteFile(credentials, "app_key=" + AppKey.toUtf8() + "\napp_secret=" + Secret + "\n"));
    QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner);
    auto runOn = [&](PlatformServer& server) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LIMU_APP_CREDENTIALS"), credentials);
        environment.insert(QStringLiteral("LIMU_GATEWAY"), server.gateway());
        environment.insert(QStringLiteral("LIMU_FETCH_OPTIONS"), QStringLiteral("--rate 500"));
        run.setProcessEnvironment(environment);
        run.start(QStringLiteral("/bin/sh"), {script, buildDir, site});
        const bool ended =
            QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 30000);
        const QString said =
            QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
        return std::pair{ended && run.exitCode() == 0, said};
    };
    auto lookUp = [&](const QString& id) {
        QProcess lookup;
        lookup.start(TablesTool, {QStringLiteral("lookup"), id, QStringLiteral("--tables"),
                                  site + QStringLiteral("/sets/current")});
        return lookup.waitForFinished(10000) ? QString::fromUtf8(lookup.readAllStandardOutput())
                                             : QString();
    };

    const QList<Category> tree = SmallTree();
    PlatformServer first(tree, AppKey, Secret);
    QVERIFY(first.listen());
    first.keepWallClockTime();
    const auto [published, said] = runOn(first);
    QVERIFY2(published, qPrintable(said));
    QVERIFY(QFileInfo(site + QStringLiteral("/sets/current")).isSymLink());
    QVERIFY(QFile::exists(site + QStringLiteral("/sets/current/tblm_set.sha256")));
    QCOMPARE(ReadFile(site + QStringLiteral("/tree/published.txt")), SortedExport(tree));
    QVERIFY(lookUp(QStringLiteral("1101"))
                .contains(QStringLiteral("path:       顶级1/'类'==>中级,1==>其它")));

    const auto [unchanged, again] = runOn(first);
    QVERIFY2(unchanged && again.contains(QStringLiteral("no change")), qPrintable(again));

    // The next day 1101 is gone: the diff says so and the new set still shows its path.
    QTest::qWait(1100); // the sets are named by the second
    QList<Category> changedTree = tree;
    changedTree.removeIf(
        [](const Category& category) { return category.id == QLatin1String("1101"); });
    PlatformServer second(changedTree, AppKey, Secret);
    QVERIFY(second.listen());
    second.keepWallClockTime();
    const QString before = QFileInfo(site + QStringLiteral("/sets/current")).symLinkTarget();
    const auto [switched, told] = runOn(second);
    QVERIFY2(switched, qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("count\tretired\t1")), qPrintable(told));
    QVERIFY(QFileInfo(site + QStringLiteral("/sets/current")).symLinkTarget() != before);
    QVERIFY(lookUp(QStringLiteral("1101"))
                .contains(QStringLiteral("path:       顶级1/'类'==>中级,1==>其它")));
#endif
}

QTEST_GUILESS_MAIN(TestTreeFetch)
#include "test_tree_fetch.moc"
