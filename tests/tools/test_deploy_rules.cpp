#include "net/fetch_page.h"
#include "query/rule_extensions.h"
#include "query/rule_table.h"
#include "tests/support/shared_data.h"
#include "tools/dataserver/rule_file.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace limu;
using limu::test::SharedDataFolder;

namespace {

QString ReadUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// tools/deploy/rules.conf, the maker's reference rules for today's pages, against the saved
// pages of the marketplace.
class TestDeployRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savedItemPagesGiveIdAndTitleAndAreNotBlocked_data();
    void savedItemPagesGiveIdAndTitleAndAreNotBlocked();
    void eachSignalMarksTheBlockedPagesTheNotesQuote_data();
    void eachSignalMarksTheBlockedPagesTheNotesQuote();

private:
    RuleTable rules_;
    QStringList markers_;
};

void TestDeployRules::initTestCase() {
    const tools::RuleFile file =
        tools::ReadRuleFile(QStringLiteral(LIMU_SOURCE_DIR "/tools/deploy/rules.conf"));
    QVERIFY2(file.errors.isEmpty(), qPrintable(file.errors.join(QLatin1Char('\n'))));
    rules_ = ParseRuleTable(file.response);
    QVERIFY(ExtensionsOn(rules_));
    QVERIFY(RenderedReadOn(rules_));
    markers_ = MoreBlockedPageMarkers(rules_);
    QCOMPARE(markers_.size(), qsizetype(5));
}

void TestDeployRules::savedItemPagesGiveIdAndTitleAndAreNotBlocked_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("title");
    for (const test::SavedItemPage& page : test::SavedDesktopItemPages())
        QTest::newRow(page.row) << page.file << page.categoryId << page.title;
    // The mobile pages are never cut (their address becomes the item page's): only not blocked.
    const QDir saved(SharedDataFolder() + QStringLiteral("/pages"));
    for (const QString& name : saved.entryList({QStringLiteral("tmall_mobile*")}, QDir::Files))
        QTest::newRow(qPrintable(name))
            << QStringLiteral("pages/") + name << QString() << QString();
}

void TestDeployRules::savedItemPagesGiveIdAndTitleAndAreNotBlocked() {
    QFETCH(QString, file);
    QFETCH(QString, categoryId);
    QFETCH(QString, title);
    const QString path = SharedDataFolder() + QLatin1Char('/') + file;
    if (!QFile::exists(path))
        QSKIP("the saved pages are not there (LIMU_SHARED_DATA)");
    const QString page = ReadUtf8(path);
    QVERIFY(!page.isEmpty());
    QVERIFY(!IsSecurityCheckPage(page, markers_));
    if (!categoryId.isEmpty())
        QCOMPARE(ExtractCategoryId(page, rules_), categoryId);
    if (!title.isEmpty())
        QCOMPARE(ExtractTitle(page, rules_), title);
}

// Each marker stands in the notes' quotes of today's blocked answers and marks the page that
// holds the quote; the saved punish page is marked by two of them.
void TestDeployRules::eachSignalMarksTheBlockedPagesTheNotesQuote_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("page");
    QTest::newRow("login redirect")
        << 30
        << QStringLiteral("<title>页面跳转中</title><script>top.location.href = "
                          "\"https://login.taobao.com/member/login.jhtml?redirectURL=http://"
                          "s.taobao.com/search?q=iphone\";</script>");
    QTest::newRow("punish comment")
        << 31 << QStringLiteral("<punish-component /><!--rgv587_flag:sm-->");
    QTest::newRow("risk-control answer")
        << 32
        << QStringLiteral(
               "{\"ret\":[\"FAIL_SYS_USER_VALIDATE\",\"RGV587_ERROR::SM::您好，被挤爆了，"
               "请稍后重试\"]}");
    QTest::newRow("punish address")
        << 33
        << QStringLiteral("{\"url\":\"https://sf-item.taobao.com/sf_item/3001.htm/_____tmd_____/"
                          "punish?x5secdata=abc\"}");
    QTest::newRow("slider text") << 34
                                 << QStringLiteral(
                                        "<div id=\"nocaptcha\">亲，请拖动下方滑块完成验证</div>");
}

void TestDeployRules::eachSignalMarksTheBlockedPagesTheNotesQuote() {
    QFETCH(int, slot);
    QFETCH(QString, page);
    const QString notesPath =
        SharedDataFolder() + QStringLiteral("/fragments/blocked_page_texts.txt");
    const QString punishPath =
        SharedDataFolder() +
        QStringLiteral(
            "/fragments/taobao_punish_captcha_page_sycm_2021-09_fileid28061806350.excerpt.html");
    if (!QFile::exists(notesPath) || !QFile::exists(punishPath))
        QSKIP("the saved notes are not there (LIMU_SHARED_DATA)");
    const QString marker = rules_[size_t(slot)];
    QVERIFY(ReadUtf8(notesPath).contains(marker));
    QVERIFY(page.contains(marker));
    QVERIFY(IsSecurityCheckPage(page, {marker}));
    QVERIFY(!IsSecurityCheckPage(page)); // by its marker alone
    const QString punish = ReadUtf8(punishPath);
    QVERIFY(IsSecurityCheckPage(punish, markers_));
    QCOMPARE(punish.contains(marker), slot == 31 || slot == 33);
}

QTEST_GUILESS_MAIN(TestDeployRules)
#include "test_deploy_rules.moc"
