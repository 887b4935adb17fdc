// Publishing a new table set while the program reads the old one: the real program's batch run
// against limu-dataserver, with the set switched in the middle of the run.
#include "base/session.h"
#include "batch/run_batch.h"
#include "limu/config.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/test_http_server.h"
#include "tests/tools/raw_get.h"
#include "tools/dataserver/data_server.h"
#include "tools/tables/build_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace limu;
using namespace limu::test;
using namespace limu::tools;

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture rules in the rules file's form.
QByteArray RulesFile() {
    QByteArray text;
    const QMap<int, QString> rules = FixtureRules(QString());
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        QString value = it.value();
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text += QByteArray::number(it.key()) + '=' + value.toUtf8() + '\n';
    }
    return text;
}

// Eight top-level categories of two parents with three leaves each: 48 leaves, 12 a part.
QString ExportA() {
    QString text;
    for (int top = 1; top <= 8; ++top) {
        text += QStringLiteral("%1,0,'大类%1',1\n").arg(top * 100);
        for (int middle = 1; middle <= 2; ++middle) {
            const int middleId = top * 100 + middle * 10;
            text += QStringLiteral("%1,%2,'中类%1',1\n").arg(middleId).arg(top * 100);
            for (int leaf = 1; leaf <= 3; ++leaf)
                text += QStringLiteral("%1,%2,'小类%1',0\n").arg(middleId + leaf).arg(middleId);
        }
    }
    return text;
}

// The next day: one category more, ahead of the others, so that every prefix key and part
// boundary moves while each old leaf keeps its path.
QString ExportB() {
    return QStringLiteral("50,0,'新大类',1\n51,50,'新小类',0\n") + ExportA();
}

// Switches the published link as a maker does: a new link beside it, renamed over it.
bool SwitchLink(const QString& link, const QString& target) {
    const QString aside = link + QStringLiteral(".new");
    QFile::remove(aside);
    return QFile::link(target, aside) && std::rename(QFile::encodeName(aside).constData(),
                                                     QFile::encodeName(link).constData()) == 0;
}

} // namespace

class TestTableSwitch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void batchRunAcrossASwitchShowsOneSet_data();
    void batchRunAcrossASwitchShowsOneSet();
    void halfWrittenSetIsNeverServed();
    void clientsBehindTheLocalProxyKeepTheirOwnSets();

private:
    BuildOutcome build(const QString& exportText, const QString& folder);
    std::unique_ptr<QTemporaryDir> temp_;
    QString site_;
    QString link_;
    BuildOutcome a_;
    config::Values savedConfig_;
};

BuildOutcome TestTableSwitch::build(const QString& exportText, const QString& folder) {
    const QString exportPath = temp_->filePath(folder + QStringLiteral(".txt"));
    WriteFile(exportPath, exportText.toUtf8());
    BuildRequest request;
    request.exportPath = exportPath;
    request.outDir = site_ + QStringLiteral("/sets/") + folder;
    return BuildTablesFromExport(request);
}

void TestTableSwitch::init() {
    savedConfig_ = config::Active();
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    site_ = temp_->filePath(QStringLiteral("site"));
    QVERIFY(WriteFile(site_ + QStringLiteral("/plsplm/rules.conf"), RulesFile()));
    a_ = build(ExportA(), QStringLiteral("A"));
    QVERIFY2(a_.ok, qPrintable(a_.errors.join(QLatin1Char('\n'))));
    QVERIFY(build(ExportB(), QStringLiteral("B")).ok);
    link_ = site_ + QStringLiteral("/sets/current");
    QVERIFY(SwitchLink(link_, site_ + QStringLiteral("/sets/A")));
}

void TestTableSwitch::cleanup() {
    config::Active() = savedConfig_;
}

void TestTableSwitch::batchRunAcrossASwitchShowsOneSet_data() {
    QTest::addColumn<int>("pinSeconds");
    QTest::addColumn<bool>("whole");
    QTest::newRow("pinned") << 3600 << true;
    QTest::newRow("unpinned: the hazard") << 0 << false;
}

// Two items of part 1, then one of each later part, which the run fetches only when an item
// needs it: the set is switched after the second item.
void TestTableSwitch::batchRunAcrossASwitchShowsOneSet() {
    QFETCH(int, pinSeconds);
    QFETCH(bool, whole);
    DataServerOptions options;
    options.dataDir = site_;
    options.tablesDir = link_;
    options.db = temp_->filePath(QStringLiteral("reports.sqlite"));
    options.tablePinSeconds = pinSeconds;
    DataServer server(options);
    const Status opened = server.open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    QStringList ids;
    QHash<QString, QString> paths;
    int perPart[4] = {2, 1, 1, 1};
    for (const TableRecord& record : a_.records) {
        if (perPart[record.part] > 0) {
            --perPart[record.part];
            ids.append(record.id);
            paths.insert(record.id, record.path);
        }
    }
    QCOMPARE(ids.size(), qsizetype(5));
    TestHttpServer market;
    QVERIFY(market.listen());
    market.route("/item.htm", [](const test::HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        return test::HttpResponse::gbk(DesktopItemPage(id, QStringLiteral("商品") + id));
    });
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    config::Active().ReportBase = base;
    Session session;
    session.state.PrimaryServerBase = base;
    session.state.FallbackServerBase = base;
    session.state.LoginWindowOpenCount = LoginOpenCountLimit;
    QStringList addresses;
    for (const QString& id : ids)
        addresses.append(market.url(QStringLiteral("/item.htm?id=") + id));

    QList<BatchItem> items;
    BatchCallbacks callbacks;
    callbacks.itemDone = [&](const BatchItem& item) {
        items.append(item);
        if (item.index == 1)
            QVERIFY(SwitchLink(link_, site_ + QStringLiteral("/sets/B")));
    };
    RunBatch(session, addresses, callbacks);
    QCOMPARE(items.size(), qsizetype(5));
    int shown = 0;
    for (const BatchItem& item : items) {
        const QString id = ids[item.index];
        if (item.categoryPath == paths.value(id))
            ++shown;
        else
            qInfo("item %s: \"%s\" instead of \"%s\"", qPrintable(id),
                  qPrintable(item.categoryPath), qPrintable(paths.value(id)));
    }
    if (whole) {
        QCOMPARE(shown, 5);
    } else {
        QVERIFY(shown < 5); // what a torn set does to the run: wrong or missing paths
    }

    // The next lookup reads the new set whole: its PrefixTable, then its parts.
    const QByteArray f1 =
        server.answer(QStringLiteral("plsplm/tblm_f1.txt"), {}, {}, QStringLiteral("127.0.0.1"))
            .body;
    QCOMPARE(f1, ReadFile(site_ + QStringLiteral("/sets/B/tblm_f1.txt")));
    QCOMPARE(
        server.answer(QStringLiteral("plsplm/tblm_f2_3d.txt"), {}, {}, QStringLiteral("127.0.0.1"))
            .body,
        ReadFile(site_ + QStringLiteral("/sets/B/tblm_f2_3d.txt")));
}

// Files written over the published ones, one after another: until the set matches its
// manifest again, the set before goes on whole.
void TestTableSwitch::halfWrittenSetIsNeverServed() {
    const QString folder = site_ + QStringLiteral("/plsplm");
    for (const QString& name : QDir(site_ + QStringLiteral("/sets/A")).entryList(QDir::Files))
        QVERIFY(QFile::copy(site_ + QStringLiteral("/sets/A/") + name,
                            folder + QLatin1Char('/') + name));
    DataServerOptions options;
    options.dataDir = site_;
    options.db = temp_->filePath(QStringLiteral("reports.sqlite"));
    DataServer server(options);
    const Status opened = server.open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));
    auto get = [&](const QString& name, const QString& client) {
        return server.answer(QStringLiteral("plsplm/") + name, {}, {}, client);
    };
    const DataAnswer first = get(QStringLiteral("tblm_f1.txt"), QStringLiteral("c1"));
    QCOMPARE(first.body, ReadFile(site_ + QStringLiteral("/sets/A/tblm_f1.txt")));

    // B's PrefixTable and part 1 land; the manifest and the rest are still A's.
    for (const QString& name : {QStringLiteral("tblm_f1.txt"), QStringLiteral("tblm_f2_1d.txt")}) {
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
        QVERIFY(QFile::copy(site_ + QStringLiteral("/sets/B/") + name,
                            folder + QLatin1Char('/') + name));
    }
    for (const QString& client : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        QCOMPARE(get(QStringLiteral("tblm_f1.txt"), client).body, first.body);
        QCOMPARE(get(QStringLiteral("tblm_f2_1d.txt"), client).body,
                 ReadFile(site_ + QStringLiteral("/sets/A/tblm_f2_1d.txt")));
    }
    // The rest and the manifest: now B, and c2's parts keep to the set of its PrefixTable.
    const QStringList rest = {QStringLiteral("tblm_f2_2d.txt"), QStringLiteral("tblm_f2_3d.txt"),
                              QStringLiteral("tblm_f2_4d.txt"), QStringLiteral("tblm_set.sha256")};
    for (const QString& name : rest) {
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
        QVERIFY(QFile::copy(site_ + QStringLiteral("/sets/B/") + name,
                            folder + QLatin1Char('/') + name));
    }
    const DataAnswer part = get(QStringLiteral("tblm_f2_2d.txt"), QStringLiteral("c2"));
    QCOMPARE(part.body, ReadFile(site_ + QStringLiteral("/sets/A/tblm_f2_2d.txt")));
    const DataAnswer fresh = get(QStringLiteral("tblm_f1.txt"), QStringLiteral("c2"));
    QCOMPARE(fresh.body, ReadFile(site_ + QStringLiteral("/sets/B/tblm_f1.txt")));
    QCOMPARE(get(QStringLiteral("tblm_f2_2d.txt"), QStringLiteral("c2")).body,
             ReadFile(site_ + QStringLiteral("/sets/B/tblm_f2_2d.txt")));
    // One generation in the validators of all five.
    QVERIFY(first.tag.endsWith("-0") && fresh.tag.endsWith("-0") && first.tag != fresh.tag);
    QCOMPARE(part.tag.left(16), first.tag.left(16));
}

// nginx on the same machine passes the tables on and names the client in X-Real-IP.
void TestTableSwitch::clientsBehindTheLocalProxyKeepTheirOwnSets() {
    DataServerOptions options;
    options.dataDir = site_;
    options.tablesDir = link_;
    options.db = temp_->filePath(QStringLiteral("reports.sqlite"));
    DataServer server(options);
    const Status opened = server.open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    auto body = [&](const QByteArray& file, const QByteArray& client) {
        return RawGet(port, "/plsplm/" + file, "X-Real-IP: " + client + "\r\n").body;
    };
    const QString sets = site_ + QStringLiteral("/sets/");
    QCOMPARE(body("tblm_f1.txt", "10.0.0.1"), ReadFile(sets + QStringLiteral("A/tblm_f1.txt")));
    QVERIFY(SwitchLink(link_, sets + QStringLiteral("B")));
    QCOMPARE(body("tblm_f2_2d.txt", "10.0.0.1"),
             ReadFile(sets + QStringLiteral("A/tblm_f2_2d.txt")));
    QCOMPARE(body("tblm_f2_2d.txt", "10.0.0.2"),
             ReadFile(sets + QStringLiteral("B/tblm_f2_2d.txt")));
}

QTEST_MAIN(TestTableSwitch)
#include "test_table_switch.moc"
