#include "tests/tools/raw_get.h"
#include "tests/tools/report_database.h"
#include "text/gbk.h"
#include "tools/dataserver/data_server.h"
#include "tools/dataserver/log_text.h"
#include "tools/dataserver/report_writer.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace limu;
using namespace limu::tools;
using limu::test::FromGbk;
using limu::test::Gunzip;
using limu::test::HeaderValue;
using limu::test::RawGet;

namespace {

QByteArray Gbk(const QString& text) {
    return limu::EncodeGbk(text);
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QByteArray Secret = "outside secret";

} // namespace

class TestDataServer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void answersWhatTheProgramAsks_data();
    void answersWhatTheProgramAsks();
    void everyRuleRequestFormGetsTheRules_data();
    void everyRuleRequestFormGetsTheRules();
    void itemPagesAreSentInTheirDeclaredCharset();
    void extensionSlotsPassThroughLikeAnyOther();
    void standInPagesAnswerUntilTheirCookieComes_data();
    void standInPagesAnswerUntilTheirCookieComes();
    void charsetIsReadInAnyCase_data();
    void charsetIsReadInAnyCase();
    void nothingOutsideTheFolderIsServed_data();
    void nothingOutsideTheFolderIsServed();
    void brokenRulesFileStopsTheStart();
    void staticExportHoldsWhatTheServerSends();
    void filesCarryValidatorsAndGzip();
    void largeFileArrivesWhole();
    void reportIsStoredAndAcknowledged();
    void malformedReportIsRefused_data();
    void malformedReportIsRefused();
    void itemIdIsTakenUpToItsLongestLength_data();
    void itemIdIsTakenUpToItsLongestLength();
    void reportsSurviveARestart();
    void reportThatCannotBeStoredIsNotAcknowledged();
    void reportValuesAreStoredAsSent_data();
    void reportValuesAreStoredAsSent();
    void storeKeepsValuesThatBeginWithAByteOrderMark_data();
    void storeKeepsValuesThatBeginWithAByteOrderMark();
    void waitingReportsAreRefusedBeyondTheirLimit_data();
    void waitingReportsAreRefusedBeyondTheirLimit();
    void logTextEscapesWhatChangesALinesDisplay_data();
    void logTextEscapesWhatChangesALinesDisplay();

private:
    void start();

    std::unique_ptr<QTemporaryDir> temp_;
    QString data_;
    std::unique_ptr<DataServer> server_;
    quint16 port_ = 0;
};

void TestDataServer::init() {
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(temp_->isValid());
    data_ = temp_->filePath(QStringLiteral("site"));
    Write(data_ + QStringLiteral("/plsplm/rules.conf"),
          QStringLiteral("# sample\n0=rcid\n1=cid              : '\n2='\n15=-淘宝网\n89=199\n")
              .toUtf8());
    Write(data_ + QStringLiteral("/plsplm/s_ver.txt"), "2.4\n");
    Write(data_ + QStringLiteral("/plsplm/tblm_f1.txt"), Gbk(QStringLiteral("splm1i1d甲乙i")));
    for (int part = 1; part <= 4; ++part) {
        // Parts 2 and 3 long enough that their gzip form is the smaller.
        const int records = part == 2 || part == 3 ? 300 : 1;
        QString text = QStringLiteral("splm2");
        for (int record = 0; record < records; ++record)
            text += QStringLiteral("篼%1*i1d丙").arg(part * 1000 + record);
        Write(data_ + QStringLiteral("/plsplm/tblm_f2_%1d.txt").arg(part), Gbk(text + u'篼'));
    }
    Write(data_ + QStringLiteral("/tblm.asp"), "<html>download</html>");
    Write(data_ + QStringLiteral("/derezura.html"), "<html>companion</html>");
    Write(data_ + QStringLiteral("/sub/page.htm"), "<html>in sub</html>");
    Write(data_ + QStringLiteral("/sub/image.png"), "PNG");
    Write(temp_->filePath(QStringLiteral("outside.txt")), Secret);
    QFile::link(temp_->filePath(QStringLiteral("outside.txt")),
                data_ + QStringLiteral("/sub/link.txt"));
    QFile::link(temp_->path(), data_ + QStringLiteral("/up"));
    // A sibling whose name begins with the folder's own.
    Write(temp_->filePath(QStringLiteral("site-old/secret.txt")), Secret);
    QFile::link(temp_->filePath(QStringLiteral("site-old/secret.txt")),
                data_ + QStringLiteral("/sub/sibling.txt"));
    QFile::link(temp_->filePath(QStringLiteral("site-old")), data_ + QStringLiteral("/old"));
    Write(data_ + QStringLiteral("/.git/secret.txt"), Secret);
    Write(data_ + QStringLiteral("/.env.txt"), Secret);
    Write(data_ + QStringLiteral("/sub/.hidden.htm"), Secret);
    QFile::link(data_ + QStringLiteral("/.env.txt"), data_ + QStringLiteral("/sub/shown.txt"));
    start();
}

void TestDataServer::start() {
    DataServerOptions options;
    options.dataDir = data_;
    server_ = std::make_unique<DataServer>(options);
    const Status opened = server_->open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));
    port_ = server_->listen(QHostAddress::LocalHost, 0);
    QVERIFY(port_ != 0);
}

void TestDataServer::cleanup() {
    server_.reset();
    temp_.reset();
}

void TestDataServer::answersWhatTheProgramAsks_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("expected"); // GBK-decoded body
    QTest::newRow("probe with cache buster") << QByteArray("/plsplm/g_splm20.asp?51234") << "splm";
    QTest::newRow("version file without its line break")
        << QByteArray("/plsplm/s_ver.txt?7") << "2.4";
    QTest::newRow("prefix table") << QByteArray("/plsplm/tblm_f1.txt?t=12413277")
                                  << QStringLiteral("splm1i1d甲乙i");
    QTest::newRow("leaf part 1 fallback form")
        << QByteArray("/plsplm/tblm_f2_1d.txt?t=12431221") << QStringLiteral("splm2篼1000*i1d丙篼");
    QTest::newRow("leaf part 4") << QByteArray("/plsplm/tblm_f2_4d.txt?t=12413277")
                                 << QStringLiteral("splm2篼4000*i1d丙篼");
    QTest::newRow("download page") << QByteArray("/tblm.asp") << "<html>download</html>";
    QTest::newRow("companion page") << QByteArray("/derezura.html") << "<html>companion</html>";
    QTest::newRow("page in a folder") << QByteArray("/sub/page.htm") << "<html>in sub</html>";
}

void TestDataServer::answersWhatTheProgramAsks() {
    QFETCH(QByteArray, target);
    QFETCH(QString, expected);
    const auto answer = RawGet(port_, target);
    QCOMPARE(answer.status, 200);
    QCOMPARE(FromGbk(answer.body), expected);
}

void TestDataServer::everyRuleRequestFormGetsTheRules_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("single query") << QByteArray("/plsplm/get_lm2.asp?j=ab12&t=388931");
    QTest::newRow("single query fallback") << QByteArray("/plsplm/get_lm2.asp?j=ab12&t=12423221");
    QTest::newRow("report") << QByteArray("/plsplm/get_lm2.asp?na=&t=1243221");
    QTest::newRow("report fallback") << QByteArray("/plsplm/get_lm2.asp?t=1243221");
    QTest::newRow("batch") << QByteArray("/plsplm/get_lm2.asp?j=ab12&t=822434221");
    QTest::newRow("batch fallback") << QByteArray("/plsplm/get_lm2.asp?j=ab12&t=124333221");
}

void TestDataServer::everyRuleRequestFormGetsTheRules() {
    QFETCH(QByteArray, target);
    const auto answer = RawGet(port_, target);
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, Gbk(QStringLiteral("get_lm2#99#rcid#0#cid              : '#1#'#2#"
                                             "-淘宝网#15#199#89#")));
}

void TestDataServer::itemPagesAreSentInTheirDeclaredCharset() {
    const QString gbkPage = QStringLiteral("<meta charset=\"gbk\"><title>淘宝网</title>");
    const QString utf8Page = QStringLiteral("<meta charset=\"utf-8\"><title>手机淘宝</title>");
    Write(data_ + QStringLiteral("/demo/item.taobao.com/item-42.htm"), gbkPage.toUtf8());
    Write(data_ + QStringLiteral("/demo/m.taobao.com/item-42.htm"), utf8Page.toUtf8());

    auto desktop = RawGet(port_, "/demo/item.taobao.com/item.htm?spm=a1&id=42&x=y");
    QCOMPARE(desktop.status, 200);
    QCOMPARE(desktop.body, Gbk(gbkPage));
    QCOMPARE(desktop.contentType, QByteArray("text/html; charset=GBK"));

    // The mobile address shape of the demo keeps "//m." in its path.
    auto mobile = RawGet(port_, "/demo//m.taobao.com/item.htm?id=42");
    QCOMPARE(mobile.status, 200);
    QCOMPARE(mobile.body, utf8Page.toUtf8());

    QCOMPARE(RawGet(port_, "/demo/item.taobao.com/item.htm?id=43").status, 404);
    QCOMPARE(RawGet(port_, "/demo/item.taobao.com/item.htm?id=..%2F..%2Foutside").status, 404);
}

void TestDataServer::extensionSlotsPassThroughLikeAnyOther() {
    Write(data_ + QStringLiteral("/plsplm/rules.conf"),
          QStringLiteral("29=ext1\n30=login_jump\n32=亲，请拖动下方滑块完成验证\n35=1\n49=later\n")
              .toUtf8());
    const auto answer = RawGet(port_, "/plsplm/get_lm2.asp?j=ab12&t=388931");
    QCOMPARE(answer.body, Gbk(QStringLiteral("get_lm2#99#ext1#29#login_jump#30#"
                                             "亲，请拖动下方滑块完成验证#32#1#35#later#49#")));
}

void TestDataServer::standInPagesAnswerUntilTheirCookieComes_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("cookies");
    QTest::addColumn<QByteArray>("body");
    const QByteArray wall = "/demo/item.taobao.com/item.htm?id=71";
    const QByteArray check = "/demo/item.taobao.com/item.htm?id=81";
    QTest::newRow("no cookie: the wall") << wall << QByteArray() << QByteArray("wall");
    QTest::newRow("login cookie among others: the page")
        << wall << QByteArray("t=1; limu_demo_login=1; x=2") << QByteArray("page 71");
    QTest::newRow("another value is no login")
        << wall << QByteArray("limu_demo_login=10") << QByteArray("wall");
    QTest::newRow("the check's cookie passes no wall")
        << wall << QByteArray("limu_demo_check=1") << QByteArray("wall");
    QTest::newRow("no cookie: the check") << check << QByteArray() << QByteArray("check");
    QTest::newRow("check cookie: the page")
        << check << QByteArray("limu_demo_check=1") << QByteArray("page 81");
    QTest::newRow("a stand-in asked for by name")
        << QByteArray("/demo/item.taobao.com/item-71.wall.htm") << QByteArray("limu_demo_login=1")
        << QByteArray("wall");
    QTest::newRow("page without a stand-in")
        << QByteArray("/sub/page.htm") << QByteArray() << QByteArray("<html>in sub</html>");
    // A stand-in that leads out of the folder is no stand-in.
    QTest::newRow("stand-in linked outside")
        << QByteArray("/sub/leak.htm") << QByteArray() << QByteArray("leak page");
}

void TestDataServer::standInPagesAnswerUntilTheirCookieComes() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, cookies);
    QFETCH(QByteArray, body);
    const QString folder = data_ + QStringLiteral("/demo/item.taobao.com/");
    Write(folder + QStringLiteral("item-71.htm"), "page 71");
    Write(folder + QStringLiteral("item-71.wall.htm"), "wall");
    Write(folder + QStringLiteral("item-81.htm"), "page 81");
    Write(folder + QStringLiteral("item-81.check.htm"), "check");
    Write(data_ + QStringLiteral("/sub/leak.htm"), "leak page");
    Write(temp_->filePath(QStringLiteral("outside.htm")), Secret);
    QFile::link(temp_->filePath(QStringLiteral("outside.htm")),
                data_ + QStringLiteral("/sub/leak.wall.htm"));
    const auto answer =
        RawGet(port_, target, cookies.isEmpty() ? QByteArray() : "Cookie: " + cookies + "\r\n");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, body);
}

void TestDataServer::charsetIsReadInAnyCase_data() {
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<bool>("gbk");
    QTest::newRow("charset=gbk") << QStringLiteral("<meta charset=gbk>") << true;
    QTest::newRow("charset=GBK") << QStringLiteral("<meta charset=GBK>") << true;
    QTest::newRow("charset=\"GBK\"") << QStringLiteral("<meta charset=\"GBK\">") << true;
    QTest::newRow("charset=\"Gbk\"") << QStringLiteral("<meta charset=\"Gbk\">") << true;
    QTest::newRow("CHARSET=gBk in a content type")
        << QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; CHARSET=gBk\">")
        << true;
    QTest::newRow("charset='gbk'") << QStringLiteral("<meta charset='gbk'>") << true;
    QTest::newRow("charset=utf-8") << QStringLiteral("<meta charset=\"utf-8\">") << false;
    QTest::newRow("charset=gbkx, another name") << QStringLiteral("<meta charset=gbkx>") << false;
    QTest::newRow("no declaration") << QStringLiteral("<p>gbk</p>") << false;
}

void TestDataServer::charsetIsReadInAnyCase() {
    QFETCH(QString, declaration);
    QFETCH(bool, gbk);
    const QString page = declaration + QStringLiteral("<title>淘宝网</title>");
    Write(data_ + QStringLiteral("/demo/page.htm"), page.toUtf8());
    const auto answer = RawGet(port_, "/demo/page.htm");
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.body, gbk ? Gbk(page) : page.toUtf8());
    QCOMPARE(answer.contentType,
             gbk ? QByteArray("text/html; charset=GBK") : QByteArray("text/html; charset=utf-8"));
}

void TestDataServer::nothingOutsideTheFolderIsServed_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("dot dot") << QByteArray("/../outside.txt");
    QTest::newRow("dot dot after a folder") << QByteArray("/sub/../../outside.txt");
    QTest::newRow("encoded dot dot") << QByteArray("/%2e%2e/outside.txt");
    QTest::newRow("encoded slash") << QByteArray("/..%2foutside.txt");
    QTest::newRow("backslash") << QByteArray("/..%5coutside.txt");
    QTest::newRow("absolute path") << QByteArray("/%2f" + QFile::encodeName(QDir::tempPath()));
    QTest::newRow("symlink to a file outside") << QByteArray("/sub/link.txt");
    QTest::newRow("symlink to a folder outside") << QByteArray("/up/outside.txt");
    QTest::newRow("symlink into a sibling named like the folder") << QByteArray("/sub/sibling.txt");
    QTest::newRow("symlink to a sibling folder named like the folder")
        << QByteArray("/old/secret.txt");
    QTest::newRow("dot-folder") << QByteArray("/.git/secret.txt");
    QTest::newRow("encoded dot-folder") << QByteArray("/%2egit/secret.txt");
    QTest::newRow("dotfile") << QByteArray("/.env.txt");
    QTest::newRow("dotfile in a folder") << QByteArray("/sub/.hidden.htm");
    QTest::newRow("symlink to a dotfile") << QByteArray("/sub/shown.txt");
    QTest::newRow("folder listing") << QByteArray("/sub/");
    QTest::newRow("root") << QByteArray("/");
    QTest::newRow("rules source") << QByteArray("/plsplm/rules.conf");
    QTest::newRow("report store") << QByteArray("/reports.sqlite");
    QTest::newRow("file of another kind") << QByteArray("/sub/image.png");
    QTest::newRow("unknown path") << QByteArray("/nothing.asp");
}

void TestDataServer::nothingOutsideTheFolderIsServed() {
    QFETCH(QByteArray, target);
    const auto answer = RawGet(port_, target);
    QVERIFY(answer.status != 0);
    QVERIFY2(answer.status == 404 || answer.status == 400,
             QByteArray::number(answer.status).constData());
    QVERIFY(!answer.body.contains(Secret));
}

void TestDataServer::brokenRulesFileStopsTheStart() {
    server_.reset();
    Write(data_ + QStringLiteral("/plsplm/rules.conf"), "0=a#b\n");
    DataServerOptions options;
    options.dataDir = data_;
    DataServer server(options);
    const Status opened = server.open();
    QVERIFY(!opened.ok());
    QVERIFY2(opened.error.contains(QStringLiteral("line 1")), qPrintable(opened.error));
}

void TestDataServer::staticExportHoldsWhatTheServerSends() {
    const QString out = temp_->filePath(QStringLiteral("static"));
    DataServerOptions options;
    options.dataDir = data_;
    const QStringList errors = ExportStaticSite(options, out);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    const QStringList paths = {
        QStringLiteral("plsplm/g_splm20.asp"),   QStringLiteral("plsplm/get_lm2.asp"),
        QStringLiteral("plsplm/s_ver.txt"),      QStringLiteral("plsplm/tblm_f1.txt"),
        QStringLiteral("plsplm/tblm_f2_3d.txt"), QStringLiteral("tblm.asp")};
    for (const QString& path : paths) {
        QFile file(QDir(out).filePath(path));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(file.readAll(), RawGet(port_, "/" + path.toUtf8() + "?t=1").body);
    }
    QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("plsplm/rules.conf"))));
    // Beside each file its gzip form, for a web server's gzip_static; none where that would
    // be larger (the probe's four bytes), and none left from an earlier export.
    QFile gzipped(QDir(out).filePath(QStringLiteral("plsplm/tblm_f2_3d.txt.gz")));
    QVERIFY(gzipped.open(QIODevice::ReadOnly));
    QCOMPARE(Gunzip(gzipped.readAll()), RawGet(port_, "/plsplm/tblm_f2_3d.txt?t=1").body);
    QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("plsplm/tblm_f2_2d.txt.gz"))));
    QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("plsplm/g_splm20.asp.gz"))));
    Write(QDir(out).filePath(QStringLiteral("plsplm/s_ver.txt.gz")), "stale");
    QVERIFY(ExportStaticSite(options, out).isEmpty());
    QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("plsplm/s_ver.txt.gz"))));
}

void TestDataServer::filesCarryValidatorsAndGzip() {
    const QByteArray target = "/plsplm/tblm_f2_2d.txt?t=12413277";
    const auto plain = RawGet(port_, target);
    QCOMPARE(plain.status, 200);
    const QByteArray tag = HeaderValue(plain.headers, "ETag");
    const QByteArray modified = HeaderValue(plain.headers, "Last-Modified");
    QVERIFY2(tag.startsWith('"') && tag.endsWith('"'), plain.headers.constData());
    QVERIFY(modified.endsWith(" GMT"));
    QCOMPARE(HeaderValue(plain.headers, "Content-Encoding"), QByteArray());

    const auto gzipped = RawGet(port_, target, "Accept-Encoding: gzip, deflate\r\n");
    QCOMPARE(gzipped.status, 200);
    QCOMPARE(HeaderValue(gzipped.headers, "Content-Encoding"), QByteArray("gzip"));
    QCOMPARE(HeaderValue(gzipped.headers, "Vary"), QByteArray("Accept-Encoding"));
    QVERIFY(gzipped.body.size() < plain.body.size());
    QCOMPARE(Gunzip(gzipped.body), plain.body);
    QVERIFY(HeaderValue(gzipped.headers, "ETag") != tag); // another representation
    QCOMPARE(RawGet(port_, target, "Accept-Encoding: gzip;q=0\r\n").body, plain.body);

    // Unchanged: 304 without a body, for either form's tag and for the time.
    const QByteArray unchanged[] = {
        "If-None-Match: " + tag + "\r\n", "If-None-Match: \"x\", W/" + tag + "\r\n",
        "If-None-Match: " + HeaderValue(gzipped.headers, "ETag") + "\r\nAccept-Encoding: gzip\r\n",
        "If-Modified-Since: " + modified + "\r\n"};
    for (const QByteArray& headers : unchanged) {
        const auto answer = RawGet(port_, target, headers);
        QVERIFY2(answer.status == 304, headers.constData());
        QVERIFY(answer.body.isEmpty());
    }
    QCOMPARE(RawGet(port_, target, "If-None-Match: \"other\"\r\n").status, 200);
    QCOMPARE(RawGet(port_, target, "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n").status,
             200);
    // If-None-Match decides when both are sent.
    QCOMPARE(
        RawGet(port_, target, "If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n")
            .status,
        200);

    // A new publication is a new tag and the new bytes.
    Write(data_ + QStringLiteral("/plsplm/tblm_f2_2d.txt"),
          Gbk(QStringLiteral("splm2篼2*i1d丁篼")));
    const auto changed = RawGet(port_, target, "If-None-Match: " + tag + "\r\n");
    QCOMPARE(changed.status, 200);
    QCOMPARE(FromGbk(changed.body), QStringLiteral("splm2篼2*i1d丁篼"));

    // The rule response carries validators too; the probe, asked with a fresh number each
    // time, none.
    QVERIFY(!HeaderValue(RawGet(port_, "/plsplm/get_lm2.asp?t=1243221").headers, "ETag").isEmpty());
    QVERIFY(HeaderValue(RawGet(port_, "/plsplm/g_splm20.asp?1").headers, "ETag").isNull());
}

void TestDataServer::reportIsStoredAndAcknowledged() {
    const auto answer = RawGet(port_, "/errlm.asp?id=600000000101&lmid=9102&ws=s&f=2");
    QCOMPARE(answer.status, 200);
    QVERIFY(FromGbk(answer.body).contains(QStringLiteral("提交成功")));
    const QList<Report> reports = server_->reports()->all();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].itemId, QStringLiteral("600000000101"));
    QCOMPARE(reports[0].categoryId, QStringLiteral("9102"));
    QCOMPARE(reports[0].ws, QStringLiteral("s"));
    QCOMPARE(reports[0].kind, QStringLiteral("2"));
    QVERIFY(reports[0].receivedAt.isValid());

    // An empty category id is a report of its own: the item page could not be read.
    const auto empty = RawGet(port_, "/errlm.asp?id=7&lmid=&ws=s&f=1");
    QVERIFY(FromGbk(empty.body).contains(QStringLiteral("提交成功")));
    QCOMPARE(server_->reports()->count(), 2);
}

void TestDataServer::malformedReportIsRefused_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::newRow("no id") << QByteArray("lmid=1&ws=s&f=1");
    QTest::newRow("empty id") << QByteArray("id=&lmid=1&ws=s&f=1");
    QTest::newRow("id not a number") << QByteArray("id=12a&lmid=1&ws=s&f=1");
    QTest::newRow("id zero") << QByteArray("id=000&lmid=1&ws=s&f=1");
    QTest::newRow("ws not s") << QByteArray("id=12&lmid=1&ws=m&f=1");
    QTest::newRow("no ws") << QByteArray("id=12&lmid=1&f=1");
    QTest::newRow("f three") << QByteArray("id=12&lmid=1&ws=s&f=3");
    QTest::newRow("no f") << QByteArray("id=12&lmid=1&ws=s");
    QTest::newRow("sql in id") << QByteArray("id=1%27%3BDROP%20TABLE%20reports%3B--&ws=s&f=1");
    QTest::newRow("line end in lmid") << QByteArray("id=12&lmid=1%0A2&ws=s&f=1");
    QTest::newRow("escape character in lmid") << QByteArray("id=12&lmid=%1B%5B2J&ws=s&f=1");
    QTest::newRow("lmid of 201 characters") << "id=12&lmid=" + QByteArray(201, '7') + "&ws=s&f=1";
}

void TestDataServer::malformedReportIsRefused() {
    QFETCH(QByteArray, query);
    const auto answer = RawGet(port_, "/errlm.asp?" + query);
    QVERIFY(answer.status != 0);
    QVERIFY(!FromGbk(answer.body).contains(QStringLiteral("提交成功")));
    QCOMPARE(server_->reports()->count(), 0);
}

void TestDataServer::itemIdIsTakenUpToItsLongestLength_data() {
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("taken");
    // Up to 20 digits, as tools/README.md promises makers.
    QTest::newRow("20 digits") << QByteArray(19, '9') + '1' << true;
    QTest::newRow("21 digits") << QByteArray(20, '9') + '1' << false;
    QTest::newRow("20 digits, leading zeros") << QByteArray(19, '0') + '1' << true;
}

void TestDataServer::itemIdIsTakenUpToItsLongestLength() {
    QFETCH(QByteArray, id);
    QFETCH(bool, taken);
    const auto answer = RawGet(port_, "/errlm.asp?id=" + id + "&lmid=5&ws=s&f=1");
    QCOMPARE(answer.status, taken ? 200 : 400);
    QCOMPARE(FromGbk(answer.body).contains(QStringLiteral("提交成功")), taken);
    const QList<Report> reports = server_->reports()->all();
    QCOMPARE(reports.size(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(reports[0].itemId, QString::fromLatin1(id));
}

void TestDataServer::reportsSurviveARestart() {
    QVERIFY(FromGbk(RawGet(port_, "/errlm.asp?id=11&lmid=5&ws=s&f=1").body)
                .contains(QStringLiteral("提交成功")));
    QVERIFY(FromGbk(RawGet(port_, "/errlm.asp?id=12&lmid=%E4%B8%AD'x&ws=s&f=2").body)
                .contains(QStringLiteral("提交成功")));
    server_.reset();
    start();
    const QList<Report> reports = server_->reports()->all();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0].itemId, QStringLiteral("11"));
    QCOMPARE(reports[1].categoryId, QStringLiteral("中'x"));
}

void TestDataServer::reportThatCannotBeStoredIsNotAcknowledged() {
    {
        // Another writer makes every insert fail, as a full disk or a broken file would.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(DefaultDbPath(data_));
        QVERIFY(db.open());
        QSqlQuery trigger(db);
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON reports "
                                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    const auto answer = RawGet(port_, "/errlm.asp?id=12&lmid=1&ws=s&f=1");
    QVERIFY(answer.status != 0);
    QVERIFY(!FromGbk(answer.body).contains(QStringLiteral("提交成功")));
    QCOMPARE(server_->reports()->count(), 0);
}

void TestDataServer::reportValuesAreStoredAsSent_data() {
    test::AddValuesStoredAsSentRows();
}

void TestDataServer::reportValuesAreStoredAsSent() {
    QFETCH(QByteArray, lmid);
    QFETCH(QString, stored);
    const auto answer = RawGet(port_, "/errlm.asp?id=12&lmid=" + lmid + "&ws=s&f=1");
    QVERIFY(FromGbk(answer.body).contains(QStringLiteral("提交成功")));
    const QList<Report> reports = server_->reports()->all();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].categoryId, stored);
    // The file holds the value's own UTF-8, as any other reader of it reads it.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
    db.setDatabaseName(DefaultDbPath(data_));
    QVERIFY(db.open());
    {
        QSqlQuery bytes(db);
        QVERIFY(bytes.exec(QStringLiteral("SELECT hex(category_id), typeof(category_id) "
                                          "FROM reports")));
        QVERIFY(bytes.next());
        QCOMPARE(bytes.value(0).toString().toLatin1(), stored.toUtf8().toHex().toUpper());
        QCOMPARE(bytes.value(1).toString(), QStringLiteral("text"));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

void TestDataServer::storeKeepsValuesThatBeginWithAByteOrderMark_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("U+FEFF") << QString(QChar(0xFEFF)) + QStringLiteral("9102");
    // Never through the server, whose query decoding makes it U+FFFD, but the store alone
    // would swap the bytes of every character after it.
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) + QStringLiteral("9102");
}

void TestDataServer::storeKeepsValuesThatBeginWithAByteOrderMark() {
    QFETCH(QString, value);
    ReportStore store(temp_->filePath(QStringLiteral("values.sqlite")));
    QVERIFY2(store.isOpen(), qPrintable(store.error()));
    Report report;
    report.itemId = QStringLiteral("12");
    report.categoryId = value;
    report.ws = QStringLiteral("s");
    report.kind = QStringLiteral("1");
    report.receivedAt = QDateTime::currentDateTimeUtc();
    const BatchResult result = store.add({report}, QDeadlineTimer(ReportLockWait));
    QCOMPARE(result.outcome, BatchOutcome::Committed);
    QCOMPARE(result.refused, QStringList({QString()}));
    const QList<Report> reports = store.all();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports[0].categoryId, value);
}

void TestDataServer::waitingReportsAreRefusedBeyondTheirLimit_data() {
    QTest::addColumn<int>("limit");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestDataServer::waitingReportsAreRefusedBeyondTheirLimit() {
    QFETCH(int, limit);
    int answered = 0;
    int stored = 0;
    int refusedAnswered = 0;
    const QString db = temp_->filePath(QStringLiteral("limit.sqlite"));
    ReportWriter writer(db, limit);
    const Status opened = writer.open();
    QVERIFY2(opened.ok(), qPrintable(opened.error));
    Report report;
    report.itemId = QStringLiteral("5");
    report.categoryId = QStringLiteral("9");
    report.ws = QStringLiteral("s");
    report.kind = QStringLiteral("1");
    report.receivedAt = QDateTime::currentDateTimeUtc();
    const auto count = [&](bool done, const QString&) {
        ++answered;
        stored += done ? 1 : 0;
    };
    // Answers come back through this thread's event loop: until it runs, every report handed
    // over is still waiting.
    for (int i = 0; i < limit; ++i)
        QVERIFY(writer.add(report, count));
    QVERIFY(!writer.add(report, [&](bool, const QString&) { ++refusedAnswered; }));
    QTRY_COMPARE(answered, limit);
    QCOMPARE(stored, limit);
    // Each answer gives its place back.
    for (int i = 0; i < limit; ++i)
        QVERIFY(writer.add(report, count));
    QVERIFY(!writer.add(report, [&](bool, const QString&) { ++refusedAnswered; }));
    QTRY_COMPARE(answered, 2 * limit);
    QCOMPARE(stored, 2 * limit);
    QCOMPARE(refusedAnswered, 0);
    QCOMPARE(ReportStore(db).count(), 2 * limit);
}

void TestDataServer::logTextEscapesWhatChangesALinesDisplay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    const auto chars = [](std::initializer_list<char32_t> codes) {
        QString text;
        for (char32_t code : codes)
            text += QStringView(QChar::fromUcs4(code)); // fromUcs4 of a text drops a U+FEFF
        return text;
    };
    QTest::newRow("plain, Chinese and an emoji stay")
        << chars({'a', 0x4E2D, 0xE9, 0x1F600}) << chars({'a', 0x4E2D, 0xE9, 0x1F600});
    QTest::newRow("line ends, tab, escape, backslash")
        << chars({'\r', '\n', '\t', 0x1B, '\\', 0x85}) << QStringLiteral("\\r\\n\\t\\x1b\\\\\\x85");
    QTest::newRow("line and paragraph separators")
        << chars({0x2028, 0x2029}) << QStringLiteral("\\u2028\\u2029");
    QTest::newRow("right-to-left override")
        << chars({'x', 0x202E, 'g', 'n', 'p'}) << QStringLiteral("x\\u202egnp");
    QTest::newRow("bidirectional embeddings, marks and isolates")
        << chars({0x202A, 0x202B, 0x202C, 0x202D, 0x200E, 0x200F, 0x061C, 0x2066, 0x2067, 0x2068,
                  0x2069})
        << QStringLiteral("\\u202a\\u202b\\u202c\\u202d\\u200e\\u200f\\u061c"
                          "\\u2066\\u2067\\u2068\\u2069");
    QTest::newRow("zero-width characters") << chars({0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF})
                                           << QStringLiteral("\\u200b\\u200c\\u200d\\u2060\\ufeff");
    QTest::newRow("invisible tag characters beyond the first plane")
        << chars({'a', 0xE0041, 0xE007F}) << QStringLiteral("a\\U000e0041\\U000e007f");
}

void TestDataServer::logTextEscapesWhatChangesALinesDisplay() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(LogText(text), line);
}

void TestDataServer::largeFileArrivesWhole() {
    // Many times what the server hands to a socket at a time.
    QByteArray large;
    for (int line = 0; large.size() < 4 * 1024 * 1024; ++line)
        large += QByteArray::number(line) + " 甲乙丙丁\n";
    Write(data_ + QStringLiteral("/large.txt"), large);
    QCOMPARE(RawGet(port_, "/large.txt").body, large);
    QCOMPARE(Gunzip(RawGet(port_, "/large.txt", "Accept-Encoding: gzip\r\n").body), large);
}

QTEST_GUILESS_MAIN(TestDataServer)
#include "test_data_server.moc"
