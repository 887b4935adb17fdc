// The category lookup against loopback servers: the tables fetched lazily from the data
// server, the category page of the marketplace, and the automatic report of a missing id.
#include "base/session.h"
#include "limu/config.h"
#include "query/category_lookup.h"
#include "tests/support/category_tree.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/fake_login_window.h"
#include "tests/support/fixture_pages.h"
#include "tests/support/fixture_rules.h"
#include "tests/support/gbk_storable.h"
#include "tests/support/scoped_config.h"
#include "tests/support/shared_data.h"
#include "tests/support/table_fixture.h"
#include "tests/support/test_http_server.h"

#include <QTest>
#include <memory>

using namespace limu;
using namespace limu::test;

// QTest::addColumn and QFETCH need the type known to the meta-type system. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(limu::LookupOutcome)

namespace {

const QByteArray ReportPath("/errlm.asp");
const QByteArray CategoryPagePath("/cat");
// The text that takes the place of a path when the category page says that the category is frozen.
const QString Frozen = QStringLiteral("该类目已被冻结，现在不能发布商品，原商品是以前发布的");

// Each part holds ids of its own, so the part that answers decides how many parts a lookup must
// fetch. A leaf entry is id, prefix key, name: 50010850 has key 1, whose prefix "女装/女士精品^" already
// ends in the level mark, so the leaf's name can follow directly.
void ServeFixtureTables(DataServerFixture& server) {
    server.prefixTable = PrefixTableText({
        {QStringLiteral("1"), QStringLiteral("女装/女士精品^")},
        {QStringLiteral("2"), QStringLiteral("影音电器^音箱/音响^桌面音响/音箱^")},
    });
    // 123 stands before 12, so a search that accepts a partial id would stop at the wrong record.
    // 1512 names key 9, which the prefix table does not have.
    server.leafParts[0] =
        LeafPartText({
            {QStringLiteral("50010850"), QStringLiteral("1"), QStringLiteral("连衣裙")},
            {QStringLiteral("123"), QStringLiteral("1"), QStringLiteral("一二三")},
            {QStringLiteral("12"), QStringLiteral("2"), QStringLiteral("组合音响")},
            {QStringLiteral("1512"), QStringLiteral("9"), QStringLiteral("手机")},
        }) +
        // A leaf whose first stored unit overflows the decode: malformed.
        QStringLiteral("5555*i1d") + QChar(0x7FFE) + QChar(table_format::RecordSeparator);
    server.leafParts[1] =
        LeafPartText({{QStringLiteral("2001"), QStringLiteral("1"), QStringLiteral("半身裙")}});
    server.leafParts[2] =
        LeafPartText({{QStringLiteral("3001"), QStringLiteral("2"), QStringLiteral("功放")}});
    // The false leaves out the separator after the last record, so 4001 is present but has no end.
    server.leafParts[3] = LeafPartText(
        {{QStringLiteral("4001"), QStringLiteral("1"), QStringLiteral("末尾")}}, false);
}

} // namespace

class TestCategoryLookup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tablesGiveThePathFetchingOnlyThePartsNeeded_data();
    void tablesGiveThePathFetchingOnlyThePartsNeeded();
    void partOneFromNeitherServerMeansUnavailable();
    void laterLookupsAskWhetherEachTableChanged();
    void primaryAndFallbackTablesAreKeptApart();
    void notModifiedForNothingKeptLeadsToTheFallback();

    void missingIdIsReadFromTheCategoryPageAndReported_data();
    void missingIdIsReadFromTheCategoryPageAndReported();
    void idsFoundOrUnavailableReadNoPageAndReportNothing();
    void idsTravelAsQueryValues();

    void sampleOfTheRealTreeResolvesThroughTheServer();

private:
    // The rules carry the address of the category page, to which the id is appended. They can be
    // built only after init() has started market_.
    RuleTable fixtureRules() const {
        return ParseRuleTable(RuleBody(FixtureRules(market_->url(QStringLiteral("/cat?id=")))));
    }

    std::unique_ptr<Session> session_;
    std::unique_ptr<DataServerFixture> primary_;
    std::unique_ptr<DataServerFixture> fallback_;
    std::unique_ptr<TestHttpServer> market_;
    std::unique_ptr<FakeLoginWindow> loginWindow_;
    QString categoryPage_;
    ScopedConfig config_;
};

void TestCategoryLookup::init() {
    session_ = std::make_unique<Session>();
    primary_ = std::make_unique<DataServerFixture>();
    fallback_ = std::make_unique<DataServerFixture>();
    market_ = std::make_unique<TestHttpServer>();
    QVERIFY(primary_->listen());
    QVERIFY(fallback_->listen());
    QVERIFY(market_->listen());
    session_->state.PrimaryServerBase = primary_->base();
    session_->state.FallbackServerBase = fallback_->base();
    config::Active().ReportBase = primary_->base();
    // The category page is the marketplace's: its test server stands on the marketplace's host.
    config::Active().MarketDomain = QStringLiteral("127.0.0.1");
    loginWindow_ = std::make_unique<FakeLoginWindow>(*session_);
    ServeFixtureTables(*primary_);
    categoryPage_.clear();
    market_->route(CategoryPagePath,
                   [this](const HttpRequest&) { return HttpResponse::utf8(categoryPage_); });
}

void TestCategoryLookup::cleanup() {
    loginWindow_.reset();
    config_.restore();
}

// partsFetched is the number of the part that holds the id, since the search goes from part 1
// upwards and stops at a match. An id found nowhere costs all 4.
void TestCategoryLookup::tablesGiveThePathFetchingOnlyThePartsNeeded_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<LookupOutcome>("outcome");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("partsFetched");

    const LookupOutcome found = LookupOutcome::Found;
    QTest::newRow("part 1") << QStringLiteral("50010850") << found
                            << QStringLiteral("女装/女士精品==>连衣裙") << 1;
    QTest::newRow("12 beside 123: only its own record")
        << QStringLiteral("12") << found
        << QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>组合音响") << 1;
    QTest::newRow("key missing from the prefix table: the leaf alone")
        << QStringLiteral("1512") << found << QStringLiteral("手机") << 1;
    // The leaf decodes to nothing, but the level mark at the end of the prefix is still turned
    // into an arrow. The path therefore ends in "==>".
    QTest::newRow("malformed leaf: the prefix alone")
        << QStringLiteral("5555") << found << QStringLiteral("女装/女士精品==>") << 1;
    QTest::newRow("part 2") << QStringLiteral("2001") << found
                            << QStringLiteral("女装/女士精品==>半身裙") << 2;
    QTest::newRow("part 3") << QStringLiteral("3001") << found
                            << QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>功放") << 3;
    // The outcome is Found although the path is empty. The difference matters to
    // ResolveCategoryPath, which reads the category page only for a missing id.
    QTest::newRow("last record of its part has no end")
        << QStringLiteral("4001") << found << QString() << 4;
    QTest::newRow("in no part") << QStringLiteral("999") << LookupOutcome::Missing << QString()
                                << 4;
    // An empty id gets no shortcut: it is searched for in each part like any other and matches
    // none.
    QTest::newRow("empty id") << QString() << LookupOutcome::Missing << QString() << 4;
}

void TestCategoryLookup::tablesGiveThePathFetchingOnlyThePartsNeeded() {
    QFETCH(QString, id);
    QFETCH(LookupOutcome, outcome);
    QFETCH(QString, path);
    QFETCH(int, partsFetched);

    const CategoryLookup lookup = LookupCategoryPath(*session_, id);
    QCOMPARE(lookup.outcome, outcome);
    QCOMPARE(lookup.path, path);
    // The prefix table and the parts up to the one holding the id, each once, in order.
    QCOMPARE(primary_->tableFetches(), 1 + partsFetched);
    for (int part = 1; part <= 4; ++part)
        QCOMPARE(primary_->server.count(DataServerFixture::leafPath(part)),
                 part <= partsFetched ? 1 : 0);
    QCOMPARE(fallback_->server.total(), 0);
}

void TestCategoryLookup::partOneFromNeitherServerMeansUnavailable() {
    primary_->leafParts[0] = QStringLiteral("splm1 篼50010850*i1d");
    fallback_->leafParts[0] = QString();
    const CategoryLookup lookup = LookupCategoryPath(*session_, QStringLiteral("50010850"));
    QCOMPARE(lookup.outcome, LookupOutcome::Unavailable);
    QCOMPARE(primary_->tableFetches(), 2);
    QCOMPARE(fallback_->server.count(DataServerFixture::leafPath(1)), 1);
    QCOMPARE(fallback_->tableFetches(), 1);

    // The fallback's part 1 serves when the primary's lacks its marker.
    fallback_->leafParts[0] = primary_->leafParts[1];
    QCOMPARE(LookupCategoryPath(*session_, QStringLiteral("2001")).path,
             QStringLiteral("女装/女士精品==>半身裙"));
}

void TestCategoryLookup::laterLookupsAskWhetherEachTableChanged() {
    // The servers must answer conditional requests for this test. The primary then sends a table's
    // text only if it differs from the one the request asks about.
    primary_->revalidateTables();
    const QString id = QStringLiteral("3001"); // in part 3
    const QString path = QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>功放");
    QCOMPARE(LookupCategoryPath(*session_, id).path, path);
    // clearLog() empties the request log but leaves the byte count running. An unchanged count
    // after the second lookup therefore shows that its answers carried no table text.
    const qint64 firstBytes = primary_->server.bodyBytesSent();
    primary_->server.clearLog();

    // The same requests, each asking about the text kept from its last answer, and no table
    // sent again.
    QCOMPARE(LookupCategoryPath(*session_, id).path, path);
    // The prefix table and parts 1 to 3, counted since the log was cleared. Keeping the text saves
    // the transfer, not the request.
    QCOMPARE(primary_->tableFetches(), 4);
    for (const HttpRequest& request : primary_->server.requests())
        QVERIFY2(request.hasHeader("If-None-Match"), request.target.constData());
    QCOMPARE(primary_->server.bodyBytesSent(), firstBytes);

    // A table that changed on the server is sent, and its new text serves.
    primary_->leafParts[2] =
        LeafPartText({{QStringLiteral("3001"), QStringLiteral("2"), QStringLiteral("前级")}});
    QCOMPARE(LookupCategoryPath(*session_, id).path,
             QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>前级"));
    // Only the changed part adds to the total. Its size is taken in GBK because that is the form
    // in which tables are sent.
    QCOMPARE(primary_->server.bodyBytesSent(), firstBytes + ToGbk(primary_->leafParts[2]).size());
    QCOMPARE(fallback_->server.total(), 0);
}

void TestCategoryLookup::primaryAndFallbackTablesAreKeptApart() {
    // The primary's part 1 is no table: each lookup asks the fallback for its own.
    fallback_->leafParts[0] = primary_->leafParts[0];
    primary_->leafParts[0] = QStringLiteral("splm1 维护中");
    primary_->revalidateTables();
    fallback_->revalidateTables();
    const QString path = QStringLiteral("女装/女士精品==>连衣裙");
    QCOMPARE(LookupCategoryPath(*session_, QStringLiteral("50010850")).path, path);
    QCOMPARE(LookupCategoryPath(*session_, QStringLiteral("50010850")).path, path);

    const QList<HttpRequest> primaryAsked =
        primary_->server.requests(DataServerFixture::leafPath(1));
    const QList<HttpRequest> fallbackAsked =
        fallback_->server.requests(DataServerFixture::leafPath(1));
    QCOMPARE(primaryAsked.size(), 2);
    QCOMPARE(fallbackAsked.size(), 2);
    QVERIFY(primaryAsked[1].hasHeader("If-None-Match"));
    QVERIFY(fallbackAsked[1].hasHeader("If-None-Match"));
    QVERIFY(primaryAsked[1].header("If-None-Match") != fallbackAsked[1].header("If-None-Match"));
}

void TestCategoryLookup::notModifiedForNothingKeptLeadsToTheFallback() {
    // A primary that claims the program holds its tables when it holds none.
    HttpResponse notModified;
    notModified.status = 304;
    notModified.headers = {{"ETag", "\"x\""}};
    primary_->server.route(DataServerFixture::tablePath(table_format::PrefixTableFile),
                           notModified);
    primary_->server.route(DataServerFixture::leafPath(1), notModified);
    ServeFixtureTables(*fallback_);
    QCOMPARE(LookupCategoryPath(*session_, QStringLiteral("50010850")).path,
             QStringLiteral("女装/女士精品==>连衣裙"));
    QCOMPARE(fallback_->tableFetches(), 2);
}

// Each row uses an id that is in no part. The page is read once, and if the first cut finds
// nothing, it is handed to the login window and read a second time: hence 1 and 0, or 2 and 1.
void TestCategoryLookup::missingIdIsReadFromTheCategoryPageAndReported_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("itemIdAbsent");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("pageFetches");
    QTest::addColumn<int>("handOvers");

    // The blank after the leaf stays in the path: ">>" is replaced, but the text is not trimmed.
    QTest::newRow("first cut") << CategoryPage(QStringLiteral("女装>>连衣裙 ")) << false
                               << QStringLiteral("女装==>连衣裙 ") << 1 << 0;
    QTest::newRow("frozen wins over the path markers")
        << CategoryPage(QStringLiteral("女装>>连衣裙")) + QStringLiteral("类目已冻结") << false
        << Frozen << 1 << 0;
    QTest::newRow("second cut after the hand-over")
        << CategoryPage(QStringLiteral("数码>>相机"), QStringLiteral("line")) << false
        << QStringLiteral("数码==>相机") << 2 << 1;
    // After the second reading there is no further try. The path stays empty, yet the missing id
    // is still reported because an item id is known.
    QTest::newRow("nothing usable")
        << QStringLiteral("<html></html>") << false << QString() << 2 << 1;
    QTest::newRow("page read, nothing reported without an item id")
        << CategoryPage(QStringLiteral("女装>>连衣裙")) << true << QStringLiteral("女装==>连衣裙")
        << 1 << 0;
}

void TestCategoryLookup::missingIdIsReadFromTheCategoryPageAndReported() {
    QFETCH(QString, page);
    QFETCH(bool, itemIdAbsent);
    QFETCH(QString, path);
    QFETCH(int, pageFetches);
    QFETCH(int, handOvers);

    categoryPage_ = page;
    const RuleTable rules = fixtureRules();
    const QString pageAddress = market_->url(QStringLiteral("/cat?id=999"));

    // Told apart by the order of arrival: the report comes after the last page read.
    QList<QByteArray> order;
    connect(market_.get(), &TestHttpServer::requestReceived, this,
            [&](const HttpRequest& r) { order.append(r.path); });
    // The primary also serves the tables, whose requests would blur the order, so only reports are
    // recorded from it.
    connect(&primary_->server, &TestHttpServer::requestReceived, this, [&](const HttpRequest& r) {
        if (r.path == ReportPath)
            order.append(r.path);
    });

    // A default-constructed ItemId stands for an item without an id.
    const ItemId itemId = itemIdAbsent ? ItemId() : ItemId(QStringLiteral("42"));
    QCOMPARE(ResolveCategoryPath(*session_, QStringLiteral("999"), itemId, rules), path);

    QCOMPARE(market_->count(CategoryPagePath), pageFetches);
    // value(0) gives an empty request if none arrived, so the comparison fails in an orderly way
    // where an index would be out of range.
    QCOMPARE(market_->requests(CategoryPagePath).value(0).target, QByteArray("/cat?id=999"));
    QCOMPARE(loginWindow_->shows, handOvers);
    if (handOvers)
        QCOMPARE(loginWindow_->shownAddress, pageAddress);
    // Without an item id there is nothing to report, so the checks on the report's address and
    // order below do not apply.
    if (itemIdAbsent) {
        QCOMPARE(primary_->server.count(ReportPath), 0);
        return;
    }
    QCOMPARE(primary_->server.count(ReportPath), 1);
    QCOMPARE(primary_->server.requests(ReportPath).value(0).target,
             QByteArray("/errlm.asp?id=42&lmid=999&ws=s&f=1"));
    QCOMPARE(order.last(), ReportPath);
}

void TestCategoryLookup::idsFoundOrUnavailableReadNoPageAndReportNothing() {
    const RuleTable rules = fixtureRules();
    const ItemId itemId(QStringLiteral("42"));
    // The record without an end is found: no page, no report, an empty path.
    QCOMPARE(ResolveCategoryPath(*session_, QStringLiteral("4001"), itemId, rules), QString());
    QCOMPARE(ResolveCategoryPath(*session_, QStringLiteral("12"), itemId, rules),
             QStringLiteral("影音电器==>音箱/音响==>桌面音响/音箱==>组合音响"));
    // The fallback was never filled, so part 1 now comes from neither server and the lookup is
    // Unavailable. 999 must then not be treated as missing: a server that is down would otherwise
    // cause page reads and reports for ids that may well exist.
    primary_->leafParts[0].clear();
    QCOMPARE(ResolveCategoryPath(*session_, QStringLiteral("999"), itemId, rules), QString());
    QCOMPARE(market_->total(), 0);
    QCOMPARE(primary_->server.count(ReportPath), 0);
}

void TestCategoryLookup::idsTravelAsQueryValues() {
    // Ids cut from a hostile page cannot add keys to the requests; numbers pass unchanged.
    categoryPage_ = CategoryPage(QStringLiteral("a>>b"));
    const RuleTable rules = fixtureRules();
    // Put into the address as it stands, "9&f=3#x" would add a second f and lose the rest as a
    // fragment. Encoded, "&" becomes %26, "=" %3D, "#" %23 and the blank %20, so each id stays one
    // value.
    ResolveCategoryPath(*session_, QStringLiteral("9&f=3#x"), ItemId(QStringLiteral("1 2&ws=m")),
                        rules);
    QCOMPARE(market_->requests(CategoryPagePath).value(0).query, QByteArray("id=9%26f%3D3%23x"));
    QCOMPARE(primary_->server.requests(ReportPath).value(0).query,
             QByteArray("id=1%202%26ws%3Dm&lmid=9%26f%3D3%23x&ws=s&f=1"));
    // The address is built from config::ReportBase, which init() set to the primary. The base
    // already ends in a slash.
    QCOMPARE(ReportRequestAddress(QStringLiteral("5201314"), QStringLiteral("50010850"),
                                  QStringLiteral("2")),
             primary_->base() + QStringLiteral("errlm.asp?id=5201314&lmid=50010850&ws=s&f=2"));
}

void TestCategoryLookup::sampleOfTheRealTreeResolvesThroughTheServer() {
    const QString folder = SharedDataFolder();
    QFile file(folder + QStringLiteral("/itemcats-2020-07-27.txt"));
    if (!file.open(QIODevice::ReadOnly))
        QSKIP("The shared reference data (itemcats-2020-07-27.txt) is not available.");
    const QList<TreeLeaf> leaves = ReadTreeLeaves(QString::fromUtf8(file.readAll()));
    // Guards against a truncated file or a reader that drops lines, with which the loops below
    // would pass while checking little.
    QVERIFY(leaves.size() > 30000);

    // One prefix record for every distinct parent path; the leaves dealt over the four parts.
    QMap<QString, QString> keyOfPrefix;
    QList<PrefixEntry> prefixes;
    QList<LeafEntry> parts[4];
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        const TreeLeaf& leaf = leaves[i];
        // The names of all levels are tested together, so one unsuitable character anywhere in the
        // path leaves the leaf out.
        if (!HasGbkForm(leaf.levels.join(QString())))
            continue; // a name GBK cannot carry: the table producer replaces such characters
        QString prefix;
        // All levels but the last form the prefix, each followed by the mark. A leaf of a single
        // level has an empty prefix, which gets a key and a record like any other.
        for (qsizetype level = 0; level + 1 < leaf.levels.size(); ++level)
            prefix += leaf.levels[level] + QLatin1Char('^');
        QString key = keyOfPrefix.value(prefix);
        // Keys count from 1 and are never empty, so an empty value means that this prefix has not
        // been seen yet.
        if (key.isEmpty()) {
            key = QString::number(keyOfPrefix.size() + 1);
            keyOfPrefix.insert(prefix, key);
            prefixes.append({key, prefix});
        }
        // Multiplying before dividing spreads the index evenly over 0 to 3. With 30001 leaves,
        // index 7500 gives 30000 / 30001 = 0, 7501 gives 1, and the last, 30000, gives 3.
        parts[i * 4 / leaves.size()].append({leaf.id, key, leaf.levels.last()});
    }
    primary_->prefixTable = PrefixTableText(prefixes);
    for (int part = 0; part < 4; ++part)
        primary_->leafParts[part] = LeafPartText(parts[part]);

    int checked = 0;
    // Each lookup makes real requests, so only every 97th leaf is tried. With 30001 leaves that is
    // 310 lookups, just above the 300 required below.
    for (qsizetype i = 0; i < leaves.size(); i += 97) {
        const TreeLeaf& leaf = leaves[i];
        // The same test as in the loop above: these leaves were not put into the tables, so
        // looking them up would report them missing.
        if (!HasGbkForm(leaf.levels.join(QString())))
            continue;
        const CategoryLookup lookup = LookupCategoryPath(*session_, leaf.id);
        QCOMPARE(lookup.outcome, LookupOutcome::Found);
        QCOMPARE(lookup.path, leaf.levels.join(QStringLiteral("==>")));
        ++checked;
    }
    QVERIFY(checked > 300);
    QCOMPARE(fallback_->server.total(), 0);
}

// The event loop of a QCoreApplication is enough for the loopback servers, and the login window is
// a fake.
QTEST_GUILESS_MAIN(TestCategoryLookup)
#include "test_category_lookup.moc"
